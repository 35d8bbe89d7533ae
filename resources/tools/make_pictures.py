#!/usr/bin/python3
"""Builds the program's pictures in resources/pictures/ from Debian's free artwork.

Run it by hand after changing a picture and commit its output; the build only reads the PNGs.
Needs (Debian 12): python3-pil, famfamfam-flag-png, tango-icon-theme, adwaita-icon-theme,
fonts-noto-color-emoji. Where each picture comes from is written down in resources/LICENSES.md,
which must be kept in step with the tables below.

    /usr/bin/python3 resources/tools/make_pictures.py
"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FLAGS = "/usr/share/flags/countries/16x11/"
TANGO = "/usr/share/icons/Tango/"
ADWAITA = "/usr/share/icons/Adwaita/"
EMOJI_FONT = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
EMOJI_SIZE = 109  # the one size at which the font's colour bitmaps exist

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures")

# Drawn pictures are painted at this many times their size and then reduced, for smooth edges.
SUPER = 8


# ---------------------------------------------------------------- sources

def tango(path):
    return Image.open(TANGO + path).convert("RGBA")


def adwaita(path):
    return Image.open(ADWAITA + path).convert("RGBA")


_emoji_font = None


def emoji(text, size):
    """One emoji, trimmed to its drawn extent and fitted into size x size, centred."""
    global _emoji_font
    if _emoji_font is None:
        _emoji_font = ImageFont.truetype(EMOJI_FONT, EMOJI_SIZE)
    canvas = Image.new("RGBA", (EMOJI_SIZE * 2, EMOJI_SIZE * 2), (0, 0, 0, 0))
    ImageDraw.Draw(canvas).text((0, 0), text, font=_emoji_font, embedded_color=True)
    bbox = canvas.getbbox()
    if bbox is None:
        sys.exit("the emoji font has no picture for %r" % text)
    return fit(canvas.crop(bbox), size)


def fit(image, size, box=None):
    """Scales image to fit a box (default: the whole size x size canvas) and centres it there."""
    bx, by, bw, bh = box if box else (0, 0, size, size)
    scale = min(bw / image.width, bh / image.height)
    w, h = max(1, round(image.width * scale)), max(1, round(image.height * scale))
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    out.alpha_composite(image.resize((w, h), Image.LANCZOS), (bx + (bw - w) // 2, by + (bh - h) // 2))
    return out


def flag(code):
    """A 16 x 11 flag centred on a transparent 16 x 16 canvas."""
    image = Image.open(FLAGS + code + ".png").convert("RGBA")
    out = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    out.alpha_composite(image, ((16 - image.width) // 2, (16 - image.height) // 2))
    return out


def hue_shift(image, degrees):
    """Turns the hue of every pixel by degrees, keeping its alpha."""
    alpha = image.getchannel("A")
    h, s, v = image.convert("RGB").convert("HSV").split()
    shift = round(degrees / 360 * 256)
    h = h.point(lambda x: (x + shift) % 256)
    out = Image.merge("HSV", (h, s, v)).convert("RGB").convert("RGBA")
    out.putalpha(alpha)
    return out


def overlay(base, badge, position):
    out = base.copy()
    out.alpha_composite(badge, position)
    return out


def grey(image):
    """A dimmed, colourless copy: the look of 'nothing plays'."""
    alpha = image.getchannel("A")
    out = image.convert("L").point(lambda x: 70 + x * 0.55).convert("RGBA")
    out.putalpha(alpha)
    return out


# ---------------------------------------------------------------- drawing

class Canvas:
    """A size x size picture drawn in the coordinates of the final size, painted SUPER times larger."""

    def __init__(self, size):
        self.size = size
        self.image = Image.new("RGBA", (size * SUPER, size * SUPER), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def _s(values):
        return [round(v * SUPER) for v in values]

    def ellipse(self, box, fill=None, outline=None, width=0):
        self.draw.ellipse(self._s(box), fill=fill, outline=outline, width=round(width * SUPER))

    def polygon(self, points, fill=None, outline=None, width=0):
        flat = self._s([c for p in points for c in p])
        pts = list(zip(flat[0::2], flat[1::2]))
        self.draw.polygon(pts, fill=fill)
        if outline:
            self.draw.line(pts + [pts[0]], fill=outline, width=round(width * SUPER), joint="curve")

    def rectangle(self, box, fill=None, radius=0):
        self.draw.rounded_rectangle(self._s(box), radius=round(radius * SUPER), fill=fill)

    def arc(self, box, start, end, fill, width):
        self.draw.arc(self._s(box), start, end, fill=fill, width=round(width * SUPER))

    def result(self):
        return self.image.resize((self.size, self.size), Image.LANCZOS)


def radial_button(size, top, bottom):
    """A round button with a vertical gradient from top to bottom colour and a thin darker rim."""
    c = Canvas(size)
    steps = 24
    for i in range(steps):
        t = i / (steps - 1)
        colour = tuple(round(top[k] + (bottom[k] - top[k]) * t) for k in range(3)) + (255,)
        # Stacked shrinking ellipses read as a soft top-lit dome.
        inset = 0.5 + t * size * 0.08
        c.ellipse((inset, inset + t * 0.6, size - inset, size - inset), fill=colour)
    rim = tuple(max(0, v - 60) for v in bottom) + (255,)
    c.ellipse((0.5, 0.5, size - 0.5, size - 0.5), outline=rim, width=1.1)
    return c


def play_button(size):
    c = radial_button(size, (120, 200, 90), (40, 130, 30))
    s = size / 24
    c.polygon([(9.3 * s, 6.5 * s), (18.2 * s, 12 * s), (9.3 * s, 17.5 * s)], fill=(255, 255, 255, 255))
    return c.result()


def pause_button(size):
    c = radial_button(size, (110, 170, 235), (30, 90, 170))
    s = size / 24
    white = (255, 255, 255, 255)
    c.rectangle((7.5 * s, 6.8 * s, 10.8 * s, 17.2 * s), fill=white, radius=0.6 * s)
    c.rectangle((13.2 * s, 6.8 * s, 16.5 * s, 17.2 * s), fill=white, radius=0.6 * s)
    return c.result()


def star_points(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = math.radians(-90 + i * 36)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def star(filled):
    """The favourites toggle: a gold star when the favourites show, an empty one otherwise."""
    c = Canvas(16)
    points = star_points(8, 8.6, 7.6, 3.2)
    if filled:
        c.polygon(points, fill=(250, 200, 40, 255), outline=(170, 110, 10, 255), width=1.0)
    else:
        c.polygon(points, fill=(255, 255, 255, 200), outline=(60, 60, 60, 255), width=1.1)
    return c.result()


def vinyl(size):
    """A gramophone record: the picture for the oldies stations."""
    c = Canvas(size)
    s = size / 32
    c.ellipse((1 * s, 1 * s, 31 * s, 31 * s), fill=(25, 25, 28, 255))
    for r in (13.2, 11.4, 9.6):
        c.ellipse((16 * s - r * s, 16 * s - r * s, 16 * s + r * s, 16 * s + r * s),
                  outline=(70, 70, 78, 255), width=0.5 * s)
    # A sheen across the grooves.
    c.arc((3 * s, 3 * s, 29 * s, 29 * s), 200, 250, fill=(150, 150, 160, 255), width=1.2 * s)
    c.arc((3 * s, 3 * s, 29 * s, 29 * s), 20, 70, fill=(110, 110, 120, 255), width=1.2 * s)
    c.ellipse((10.5 * s, 10.5 * s, 21.5 * s, 21.5 * s), fill=(205, 45, 45, 255))
    c.ellipse((12.5 * s, 12.5 * s, 19.5 * s, 19.5 * s), outline=(240, 200, 90, 255), width=0.6 * s)
    c.ellipse((15 * s, 15 * s, 17 * s, 17 * s), fill=(0, 0, 0, 0))
    image = c.result()
    # The hole in the middle is really empty.
    hole = Canvas(size)
    hole.ellipse((15 * s, 15 * s, 17 * s, 17 * s), fill=(255, 255, 255, 255))
    mask = hole.result().getchannel("A")
    alpha = image.getchannel("A")
    alpha.paste(0, mask=mask)
    image.putalpha(alpha)
    return image


def station_picture(size):
    """The generic station: a small radio set sending out waves."""
    out = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    radio = emoji("\U0001F4FB", size)  # RADIO
    # The set sits low and left, leaving the top right corner to the waves.
    out.alpha_composite(fit(radio, size, (0, round(size * 0.22), round(size * 0.8), round(size * 0.78))))
    c = Canvas(size)
    s = size / 32
    cx, cy = 21.5 * s, 11 * s
    blue = (40, 120, 220, 255)
    for r in (4.5, 8.0, 11.5):
        c.arc((cx - r * s, cy - r * s, cx + r * s, cy + r * s), -70, 10, fill=blue, width=1.8 * s)
    out.alpha_composite(c.result())
    return out


# ---------------------------------------------------------------- the lists

# Group header pictures, 16 x 16: index -> picture.
def group_pictures():
    pictures = {
        0: tango("16x16/emblems/emblem-system.png"),
        4: tango("16x16/apps/internet-web-browser.png"),
        5: flag("europeanunion"),
    }
    countries = {1: "ru", 2: "ua", 3: "fr", 6: "by", 7: "nl", 8: "us", 9: "gb", 10: "ch", 11: "it",
                 12: "br", 13: "ca", 14: "cz", 15: "kz", 16: "be", 17: "hu", 18: "de", 19: "uy",
                 20: "pl", 21: "es", 22: "jp"}
    for index, code in countries.items():
        pictures[index] = flag(code)
    return pictures


# Genre pictures of the station list, 32 x 32 (Noto Color Emoji). Keep in step with the genre
# table of src/catalogue/BuiltinCatalogue.cpp.
GENRE_EMOJI = {
    1: "\U0001F3A4",   # microphone: hip-hop
    2: "\U0001F3B8",   # guitar: rock
    3: "\U0001F3B7",   # saxophone: jazz
    4: "\U0001F3BB",   # violin: classical
    5: "\U0001F4F0",   # newspaper: news
    6: "\U0001F399",   # studio microphone: talk
    7: "\U0001FAA9",   # mirror ball: dance
    8: "\U0001F3A7",   # headphones: electronic
    10: "\U0001F334",  # palm tree: chill-out
    11: "\U0001F378",  # cocktail glass: lounge
    12: "\U0001F319",  # crescent moon: ambient
    13: "\U0001FA97",  # accordion: chanson
    15: "\U0001F3B6",  # musical notes: mixed formats
    16: "\U0001F9F8",  # teddy bear: children
    17: "\U0001F920",  # cowboy hat face: country
    19: "\U0001F54A",  # dove: religious
    20: "\U0001F602",  # face with tears of joy: humour
    21: "\u26BD",      # football: sport
    22: "\U0001F918",  # sign of the horns: metal
    23: "\U0001F30D",  # globe showing Europe and Africa: world music
    24: "\U0001F3B9",  # keyboard: instrumental
    25: "\U0001F3BA",  # trumpet: brass, blues
    26: "\U0001F941",  # drum: percussion
    27: "\U0001F3BC",  # musical score: opera
    28: "\U0001F4E1",  # satellite antenna: broadcast networks
    29: "\U0001F697",  # automobile: drive-time radio
    30: "\U0001F30A",  # water wave: relaxation
    31: "\U0001F4BF",  # optical disc: hit parade
    32: "\U0001F525",  # fire: current hits
    34: "\u2615",      # hot beverage: easy listening
    35: "\U0001F3AD",  # performing arts: drama, audio books
    36: "\u2764",      # heart: love songs
}


def station_pictures():
    pictures = {index: emoji(text, 32) for index, text in GENRE_EMOJI.items()}
    pictures[0] = station_picture(32)
    pictures[9] = vinyl(32)
    pictures[14] = tango("32x32/apps/internet-web-browser.png")
    pictures[18] = emoji("\u2139", 32)  # INFORMATION SOURCE
    pictures[33] = overlay(tango("32x32/places/user-trash.png"), tango("16x16/actions/edit-undo.png"),
                           (16, 16))
    pictures[37] = overlay(tango("32x32/mimetypes/text-x-generic.png"),
                           tango("22x22/actions/go-down.png"), (10, 10))
    pictures[38] = hue_shift(tango("32x32/actions/list-add.png"), -95)
    pictures[39] = tango("32x32/emblems/emblem-system.png")
    return pictures


def ui_pictures():
    app = station_picture(128)
    levels = {"volume100": "high", "volume70": "medium", "volume35": "low", "volume0": "muted"}
    pictures = {
        "play": play_button(24),
        "pause": pause_button(24),
        "idle": grey(station_picture(32)),
        "wait": emoji("\u23F3", 32),  # HOURGLASS WITH FLOWING SAND
        "star": star(True),
        "starblack": star(False),
        "addtofav": hue_shift(tango("16x16/actions/list-add.png"), -95),
        "delfromfav": tango("16x16/places/user-trash.png"),
        "mute": tango("16x16/status/audio-volume-muted.png"),
        "unmute": tango("16x16/status/audio-volume-high.png"),
        "search": tango("16x16/actions/system-search.png"),
        "compact": adwaita("24x24/legacy/view-restore.png"),
        "random": adwaita("24x24/legacy/media-playlist-shuffle.png").resize((16, 16), Image.LANCZOS),
        "close": adwaita("24x24/legacy/window-close.png").resize((16, 16), Image.LANCZOS),
        "app": app,
    }
    for name, level in levels.items():
        pictures[name] = tango("16x16/status/audio-volume-%s.png" % level)
    return pictures


def save(image, folder, name, size):
    if image.size != (size, size):
        sys.exit("%s/%s is %dx%d, not %dx%d" % (folder, name, *image.size, size, size))
    path = os.path.join(OUT, folder)
    os.makedirs(path, exist_ok=True)
    # No timestamps or other chunks: the same input gives the same bytes.
    image.save(os.path.join(path, name + ".png"), optimize=True)


def main():
    groups = group_pictures()
    if sorted(groups) != list(range(23)):
        sys.exit("group pictures: expected indexes 0..22")
    for index, image in groups.items():
        save(image, "group", "%02d" % index, 16)

    stations = station_pictures()
    if sorted(stations) != list(range(40)):
        sys.exit("station pictures: expected indexes 0..39, missing %s"
                 % sorted(set(range(40)) - set(stations)))
    for index, image in stations.items():
        save(image, "station", "%02d" % index, 32)

    sizes = {"play": 24, "pause": 24, "compact": 24, "idle": 32, "wait": 32, "app": 128}
    for name, image in ui_pictures().items():
        save(image, "ui", name, sizes.get(name, 16))


if __name__ == "__main__":
    main()

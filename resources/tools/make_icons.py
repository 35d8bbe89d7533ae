#!/usr/bin/python3
"""Builds the desktop icons in resources/icons/ from the program's own picture (the radio set with
its waves, drawn as ui/app.png is by make_pictures.py), one PNG per size of the hicolor theme.

Run it by hand after changing the picture and commit its output; the build only installs the PNGs.
Needs (Debian 12): python3-pil, fonts-noto-color-emoji. The scalable icon,
resources/icons/scalable/volnar.svg, is drawn by hand after the same picture.

    /usr/bin/python3 resources/tools/make_icons.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from make_pictures import station_picture  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


def main():
    for size in SIZES:
        image = station_picture(size)
        folder = os.path.join(OUT, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        # No timestamps or other chunks: the same input gives the same bytes.
        image.save(os.path.join(folder, "volnar.png"), optimize=True)


if __name__ == "__main__":
    main()

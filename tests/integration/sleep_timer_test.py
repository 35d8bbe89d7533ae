#!/usr/bin/python3
"""The sleep timer of the real program in a real X display with a system tray: its submenu in the
tray menu, the minutes left in the tray's tooltip, and at the end a fade and a pause, with the
volume the listener set kept for the next play and in the saved settings.

    /usr/bin/python3 tests/integration/sleep_timer_test.py build/volnar

VOLNAR_SLEEP_MINUTE_MS shortens the timer's minute (and its half-minute fade with it), so that
"15 мин." runs out in 45 s here. The station is a local ICY stream (a steady tone) started with
"-play", played on a private PulseAudio whose sink is recorded, as in pulse_playback_test.py: what
is heard fades (its level falls from the steady one over the fade), is silent after the pause and
comes back at the steady level when play is pressed. The levels are compared between parts of the
recording, never against the wall clock.
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
import pulse  # noqa: E402
import pyatspi  # noqa: E402
from xsession import XSession, Checks, EventRecorder, children, find, fresh, label_texts  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from xsession import WaitTimeout, name_of, role_of, run_test, wait_until  # noqa: E402

STATION = "Тест Волна"
MAIN_TITLE = "Volnar"
MINUTE_MS = 3000
CHOICES = ["15 мин.", "30 мин.", "60 мин.", "90 мин.", "Выключен"]
NO_SOUND_SETTINGS = {"SDL_AUDIODRIVER": "", "VOLNAR_GST_AUDIOSINK": ""}
WINDOW = pulse.RATE // 20           # levels are judged in 50 ms windows
STEADY = (6.0, 3.0)                 # seconds before the end of the sound: the level before the fade
# The recording reaches its file in blocks of a second or two: what it holds when the pause shows
# may end before the pause. The last SILENT_SECONDS of AFTER_PAUSE_SECONDS more must be silent.
AFTER_PAUSE_SECONDS = 3.0
SILENT_SECONDS = 1.0
SOUND_TIMEOUT = 60                  # wall seconds; only stops a hang
END_RMS = 2                         # a window below this is silent (the paused sink sends zeros)


def rms(samples):
    return (sum(s * s for s in samples) / len(samples)) ** 0.5 if samples else 0.0


def levels(samples, start, end):
    return [rms(samples[at:at + WINDOW]) for at in range(max(0, start), end - WINDOW + 1, WINDOW)]


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else 0.0


def fade_before(samples, end):
    """(the steady level, the levels of the fade) of the sound that ends at frame `end`: the fade
    is what lies between the last window at the steady level and the end."""
    steady = median(levels(samples, end - int(STEADY[0] * pulse.RATE),
                           end - int(STEADY[1] * pulse.RATE)))
    before = levels(samples, end - int(STEADY[1] * pulse.RATE), end)
    start = len(before)
    while start > 0 and before[start - 1] < 0.9 * steady:
        start -= 1
    return steady, before[start:]


def end_of_sound(samples, upto):
    """The frame after the last window with any sound before frame `upto` (the fade's quiet end
    counts: a volume curve brings most of the level down early in the fade)."""
    at = upto - WINDOW
    while at > 0 and rms(samples[at:at + WINDOW]) < END_RMS:
        at -= WINDOW
    return at + WINDOW


def wait_frames(recording, frames):
    return wait_until(lambda: recording.frames() >= frames, f"{frames} recorded frames",
                      attempts=SOUND_TIMEOUT * 10)


def check_fade(checks, recording, paused_at):
    """Judges the recording up to AFTER_PAUSE_SECONDS after the pause showed (the recording held
    paused_at frames then); returns the steady level."""
    upto = paused_at + int(AFTER_PAUSE_SECONDS * pulse.RATE)
    wait_frames(recording, upto)
    samples = recording.samples()
    end = end_of_sound(samples, upto)
    steady, fade = fade_before(samples, end)
    third = len(fade) // 3
    early = sum(fade[:third]) / third if third else 0.0
    late = sum(fade[-third:]) / third if third else 0.0
    print(f"     steady level {steady:.0f}; the fade: {len(fade) * WINDOW / pulse.RATE:.2f} s of "
          f"sound, {early:.0f} in its first third, {late:.0f} in its last", flush=True)
    checks.check("the sound fades before the pause: its level falls from the steady one",
                 third >= 2 and late < 0.5 * early,
                 f"steady {steady:.0f}, fade of {len(fade)} windows: early {early:.0f}, "
                 f"late {late:.0f}")
    checks.check("after the pause the sink stays silent (the volume given back makes no sound)",
                 end <= upto - int(SILENT_SECONDS * pulse.RATE),
                 f"sound until {(upto - end) / pulse.RATE:.2f} s before the recording's end")
    return steady


def open_submenu(program, menu, name):
    """Clicks the item name of the open menu and returns the submenu that shows."""
    item = next(i for i in children(menu) if name_of(i) == name)
    with EventRecorder("object:state-changed:showing") as events:
        program.click(item)
        event = events.wait_for(
            lambda e: e.detail1 == 1 and role_of(e.source) == pyatspi.ROLE_POPUP_MENU
            and any(name_of(c) == CHOICES[0] for c in children(e.source)),
            f"the submenu {name!r} to show")
    return event.source


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            stream = f"{base}/radio/icy?title=Song&name=Wave"
            http_server.serve_station_list(root, [(STATION, stream)])
            home = write_program_folder(root, f"[Main]\r\nDownloadStations=1\r\nSaveVolume=1\r\n"
                                              f"Volume=70\r\n[Server]\r\nUpdateHost={base}\r\n")
            with pulse.PulseAudio() as sound, XSession(tray=True) as session, \
                    sound.record() as recording:
                program = session.launch([volnar, "-play", STATION], home=home,
                                         env={"VOLNAR_SLEEP_MINUTE_MS": str(MINUTE_MS),
                                              **NO_SOUND_SETTINGS, **sound.client_env()})
                try:
                    main_window = program.wait_window(MAIN_TITLE)
                    wait_until(lambda: any("128 kbps" in t for t in label_texts(fresh(main_window))),
                               "the station to play")
                    menu = program.open_tray_menu()
                    submenu = open_submenu(program, menu, "Таймер сна")
                    checks.equal("the submenu's choices",
                                 [name_of(c) for c in children(submenu)], CHOICES)
                    program.click(next(c for c in children(submenu) if name_of(c) == CHOICES[0]))
                    wait_until(lambda: not menu.getState().contains(pyatspi.STATE_SHOWING),
                               "the menu to close after the choice")

                    # The song's title may arrive just now and set the tooltip without the
                    # timer's line, which the timer's next tick (within a second) puts back: a
                    # hover then shows the old text, so the icon is hovered again.
                    seen = []

                    def minutes_shown():
                        seen.append(program.tray_tooltip())
                        return re.search(r"Таймер сна: (\d+) мин\.", seen[-1] or "")

                    try:
                        minutes = wait_until(minutes_shown, "the minutes in the tray tooltip",
                                             attempts=10, interval=1.0)
                    except WaitTimeout:
                        minutes = None
                    tooltip = seen[-1] if seen else None
                    checks.check("the tray tooltip shows the minutes left",
                                 minutes is not None and 1 <= int(minutes.group(1)) <= 15,
                                 repr(tooltip))

                    play = wait_until(lambda: find(fresh(main_window), name="Воспроизвести"),
                                      "the timer to run out and pause", attempts=3000)
                    steady = check_fade(checks, recording, recording.frames())
                    slider = find(fresh(main_window), role=pyatspi.ROLE_SLIDER)
                    checks.equal("the volume slider keeps the listener's level",
                                 slider.queryValue().currentValue, 70.0)

                    resumed_at = recording.frames()
                    program.click(play)
                    onset = wait_until(lambda: pulse.first_sound(recording.samples(), resumed_at),
                                       "the sound of the next play", attempts=SOUND_TIMEOUT * 10)
                    again = 0.0
                    if onset is not None:
                        wait_frames(recording, onset + pulse.RATE * 3 // 2)
                        again = median(levels(recording.samples(), onset + pulse.RATE // 2,
                                              onset + pulse.RATE * 3 // 2))
                    checks.check("the next play is heard at the steady level again",
                                 again >= 0.8 * steady, f"{again:.0f} after, {steady:.0f} before")
                finally:
                    program.stop()
            with open(os.path.join(home, "settings.ini"), encoding="utf-8") as f:
                saved = re.search(r"^Volume=(\d+)", f.read(), re.M)
            checks.equal("the saved volume is the listener's, not the faded one",
                         saved and saved.group(1), "70")
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

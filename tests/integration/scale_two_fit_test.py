#!/usr/bin/python3
"""The program at twice the size (QT_SCALE_FACTOR=2, as a high-density screen has it) on a large
screen: the main window, the About box and the settings dialog open, and every caption in them is
whole.

    /usr/bin/python3 tests/integration/scale_two_fit_test.py build/volnar

What is whole is judged by the program's own layout check (VOLNAR_CHECK_LAYOUT), which reports each
window it shows on its standard error once the window is laid out: the check measures the texts
with the fonts the program really draws with, which nothing outside the program can. The X
windows' sizes show that the scale took: the main window is twice its designed 264 × 304.
The windows are reached with the keyboard alone, each in a start of its own: the list's last
command item is "О программе", the one before it "Настройки".
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import xsession  # noqa: E402
from xsession import XSession, Checks, find, fresh, has_state, run_test, wait_until  # noqa: E402

REPORT = re.compile(r"^layout-check: (\S+): (.*)$", re.MULTILINE)


def reports(program, window):
    """What the program reported of the window so far: the report lines' texts."""
    return [text for name, text in REPORT.findall(program.output()) if name == window]


def wait_report(program, window, seen=0):
    """Waits for a report of the window after the first `seen` ones; returns all of them."""
    return wait_until(lambda: len(reports(program, window)) > seen and reports(program, window),
                      f"the layout check of {window}")


def x_window(session, program, title):
    """The program's visible X window with that title, the largest when several carry it. The
    titles are compared here: xdotool's pattern does not match Cyrillic in every locale."""

    def lookup():
        found = [w for w in program.x_windows()
                 if session.xdotool("getwindowname", str(w), check=False).strip() == title]
        sizes = {w: session.x_geometry(w) for w in found}
        return max(sizes, key=lambda w: sizes[w][2] * sizes[w][3]) if sizes else None

    return wait_until(lookup, f"the X window titled {title!r}")


def press(session, window, *keys):
    session.xdotool("windowfocus", "--sync", str(window))
    session.xdotool("key", "--clearmodifiers", *keys)


def start_at_scale_two(session, volnar, home, *options):
    """Starts the program at scale 2; returns it with its main X window once that is laid out."""
    program = session.launch([volnar, *options], home=home,
                             env={"QT_SCALE_FACTOR": "2", "VOLNAR_CHECK_LAYOUT": "1"})
    main_window = x_window(session, program, "Volnar")
    wait_report(program, "Form1")
    return program, main_window


def open_command(session, program, main_window, *keys):
    """Gives the station list the keyboard (Tab goes round the window's controls until it has
    it) and types keys into it."""
    window = program.wait_window("Volnar")
    stations = wait_until(lambda: find(fresh(window), name="Радиостанции"), "the station list")
    for _ in range(12):
        if has_state(fresh(stations), xsession.pyatspi.STATE_FOCUSED):
            break
        press(session, main_window, "Tab")
    press(session, main_window, *keys)


def main(volnar):
    checks = Checks()
    with XSession(screen="2560x1600x24") as session:
        home = session._temp_dir("home-", session.root)
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\n")

        # Each dialog in a start of its own: a modal dialog is opened from the list once.
        program, main_window = start_at_scale_two(session, volnar, home)
        _, _, width, height = session.x_geometry(main_window)
        checks.check("the main window is drawn at twice its designed size",
                     width >= 2 * 264 and height >= 2 * 304, f"{width} x {height}")
        shown = reports(program, "Form1")
        checks.check("the main window's captions are whole",
                     all("FAULT" not in m for m in shown), "\n     ".join(shown))
        open_command(session, program, main_window, "End", "Return")
        about = wait_report(program, "QMessageBox")
        checks.check("the About box opens and its captions are whole",
                     all("FAULT" not in m for m in about), "\n     ".join(about))
        output = program.output()
        program.stop()

        # As a plain list (in icon mode Up goes to the row above, not to the item before).
        program, main_window = start_at_scale_two(session, volnar, home, "-noicons")
        open_command(session, program, main_window, "End", "Up", "Return")
        settings = wait_report(program, "SettingsF")
        checks.check("the settings dialog opens and its captions are whole",
                     all("FAULT" not in m for m in settings), "\n     ".join(settings))
        _, _, width, height = session.x_geometry(x_window(session, program, "Настройки"))
        checks.check("the settings dialog is at least twice its designed size",
                     width >= 2 * 387 and height >= 2 * 274, f"{width} x {height}")
        output += program.output()
        program.stop()

        faults = [line for line in output.splitlines()
                  if line.startswith("layout-check:") and "FAULT" in line]
        checks.equal("no window the program showed cut a caption", faults, [])
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

#!/usr/bin/python3
"""The compact view of the real program in a real X display, read through the accessibility stack.

    /usr/bin/python3 tests/integration/compact_view_test.py build/volnar

Started with "-tray", the program shows the compact strip instead of the main window: a window that
stays above the others, cut to its rounded strip, in the bottom right corner of the screen. Hovering
its change-station button shows the station info popup above it; its last button brings the main
window back.
"""

import os
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import xsession  # noqa: E402
from xsession import XSession, WaitTimeout, find, fresh, has_state, label_texts  # noqa: E402
from xsession import wait_until  # noqa: E402

SCREEN = (1280, 1024)
# The compact view and the main window both carry the program's name; the compact view is the one
# with the change-station button.
TITLE = "Volnar"
CHANGE_STATION = "Сменить радиостанцию"
INFO_TITLE = "Информация о радиостанции"


def x_property(session, window, name):
    result = subprocess.run(["xprop", "-id", str(window), name], env=session.env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    return result.stdout


def bounding_shape(session, window):
    """The extents of the window's shape, "WxH+X+Y" relative to the window; None without one."""
    result = subprocess.run(["xwininfo", "-id", str(window), "-shape"], env=session.env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    for line in result.stdout.splitlines():
        if "Window shape extents" in line:
            return line.split(":", 1)[1].strip()
    return None


def showing_window(program, compact):
    """The showing window titled with the program's name that is (or is not) the compact view."""
    return next((w for w in program.windows()
                 if xsession.name_of(w) == TITLE and has_state(w, xsession.pyatspi.STATE_SHOWING)
                 and (find(w, name=CHANGE_STATION) is not None) == compact), None)


def main(volnar):
    failures = []

    def check(what, actual, expected):
        if actual == expected:
            print(f"PASS {what}", flush=True)
        else:
            failures.append(what)
            print(f"FAIL {what}\n     expected {expected!r}\n     got      {actual!r}", flush=True)

    with XSession(screen=f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        program = session.launch([volnar, "-tray"])
        try:
            compact = wait_until(lambda: showing_window(program, True), "the compact view")
            print("PASS the compact view is titled with the program's name", flush=True)
            window = program.x_window_of(compact)
            state = x_property(session, window, "_NET_WM_STATE")
            check("the compact view stays on top", "_NET_WM_STATE_ABOVE" in state, True)
            check("it sits in the bottom right corner, 26 pixels up",
                  session.x_geometry(window), (SCREEN[0] - 220, SCREEN[1] - 63 - 26, 220, 63))
            check("it is cut to its rounded strip", bounding_shape(session, window), "210x28+1+15")
            wait_until(lambda: showing_window(program, False) is None,
                       "the main window to be hidden")
            print("PASS the main window is hidden", flush=True)
            # Hidden on screen too, not only to Qt: the strip is the program's only window there.
            check("nothing else of the program is on screen", program.x_windows(top_level_only=True),
                  [window])

            change = find(compact, name=CHANGE_STATION)
            program.hover(change)
            info = program.wait_window(INFO_TITLE)
            check("the popup shows the program before anything played", label_texts(info),
                  ["Volnar", "1.5.3 Build 91"])
            info_window = program.x_window_of(info)
            x, y, _, _ = session.x_geometry(window)
            check("the popup sits just above the strip", session.x_geometry(info_window),
                  (x, y - 56 + 12, 209, 56))

            program.click(find(compact, name="Показать список радиостанций"))
            wait_until(lambda: showing_window(program, False), "the main window")
            wait_until(lambda: not has_state(fresh(compact), xsession.pyatspi.STATE_SHOWING),
                       "the compact view to hide")
            print("PASS the main window is back and the compact view gone", flush=True)
        except (WaitTimeout, AssertionError) as error:
            failures.append(str(error))
            traceback.print_exc()
            print(program.output(), file=sys.stderr)
        finally:
            program.stop()

    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isfile(sys.argv[1]):
        print(f"usage: {sys.argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))

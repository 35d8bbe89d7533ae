#!/usr/bin/python3
"""The main window's place under a window manager (openbox, so that windows have frames) on a
1366×768 screen, as a listener on a small laptop has it:

- the first start, whose designed place (left 246, top 682) lies below such a screen, shows the
  window whole, its frame included;
- ten restarts later the window is where it was: each end saves the place the next start restores;
- a saved place off every screen (a monitor that is gone) brings the window back onto the screen.

    /usr/bin/python3 tests/integration/window_geometry_test.py build/volnar

The program runs with the built-in catalogue (no downloads). Before it is ended, the test waits
until the window manager has framed the window and the program reports (through the
accessibility stack) has been framed and stays put, so that what it saves is what is shown.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from xsession import XSession, Checks, run_test, wait_until  # noqa: E402

SCREEN = (1366, 768)
RESTARTS = 10


def read_window_section(home):
    """(Left, Top, Width, Height) as settings.ini holds them."""
    values = {}
    section = None
    with open(os.path.join(home, "settings.ini"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                section = line.strip("[]")
            elif section == "Window" and "=" in line:
                key, _, value = line.partition("=")
                values[key] = int(value)
    return tuple(values.get(key) for key in ("Left", "Top", "Width", "Height"))


def shown_frame(session, program):
    """Waits for the main window to be framed and placed; returns (frame, client) as
    (x, y, width, height) on the screen."""
    window = program.wait_window("Volnar")

    def main_x_window():
        # Under a window manager the program's windows sit in frames: found by their name, the
        # main window is the largest of Qt's windows that carry it.
        found = session.xdotool("search", "--onlyvisible", "--pid", str(program.pid), "--name",
                                "^Volnar$", check=False).split()
        sizes = {w: session.x_geometry(w) for w in found}
        return max(sizes, key=lambda w: sizes[w][2] * sizes[w][3]) if sizes else None

    x_window = wait_until(main_x_window, "the main window's X window")
    wait_until(lambda: session.frame_geometry(x_window), "the window manager's frame")

    seen = []

    def settled():
        # The same place at two polls in a row, the window manager done with it.
        seen.append(session.x_geometry(x_window))
        return seen[-1] if len(seen) > 1 and seen[-1] == seen[-2] else None

    client = wait_until(settled, "the program to know where its window is")
    return session.frame_geometry(x_window), client


def on_screen(rect):
    x, y, width, height = rect
    return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]


def main(volnar):
    checks = Checks()
    with XSession(screen=f"{SCREEN[0]}x{SCREEN[1]}x24", window_manager=True) as session:
        home = session._temp_dir("home-", session.root)
        program = session.launch(volnar, home=home)
        frame, client = shown_frame(session, program)
        checks.check("the first start's window is whole on the 1366×768 screen, frame included",
                     on_screen(frame), f"frame {frame}")
        checks.equal("the program ends on SIGTERM", program.terminate(), 0)
        shown = client
        saved = read_window_section(home)
        checks.equal("settings.ini holds the size shown", saved[2:], client[2:])

        places = []
        for _ in range(RESTARTS):
            program = session.launch(volnar, home=home)
            _, client = shown_frame(session, program)
            program.terminate()
            places.append((client, read_window_section(home)))
        checks.equal(f"{RESTARTS} restarts later the window has not moved",
                     places, [(shown, saved)] * RESTARTS)

        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\n[Window]\r\nHeight=304\r\nWidth=264\r\n"
                    b"Left=3000\r\nTop=2000\r\n")
        program = session.launch(volnar, home=home)
        frame, client = shown_frame(session, program)
        checks.check("a place saved off every screen comes back onto the screen",
                     on_screen(frame), f"frame {frame}")
        checks.equal("it keeps its saved size", client[2:], (264, 304))
        program.terminate()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

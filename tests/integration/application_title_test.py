#!/usr/bin/python3
"""The application title of the real program in a real X display: the text task bars show for the
main window (its _NET_WM_ICON_NAME) names the playing station, while the window caption stays.

    /usr/bin/python3 tests/integration/application_title_test.py build/volnar

The program downloads its station list from a local update server at start and plays a station of
it named by "-play", with the main window hidden behind the compact view ("-tray"); the stream is a
local ICY stream. The status line, read through the accessibility stack, tells when the station
plays; by then the title must already be on the X server, not waiting in the program's output
buffer for some later event.
"""

import os
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
from xsession import XSession, WaitTimeout, find, fresh, label_texts, name_of, wait_until  # noqa: E402

STATION = "Тест Волна"
# The compact view carries the program's name too; it is the window with the change-station button.
MAIN_TITLE = "Volnar"
CHANGE_STATION = "Сменить радиостанцию"


def x_text_property(session, window, name):
    """The value of a text property of a window as xprop shows it, UTF-8 decoded."""
    env = dict(session.env, LC_ALL="C.UTF-8")
    result = subprocess.run(["xprop", "-id", str(window), name], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    _, _, value = result.stdout.partition(" = ")
    return value.strip().strip('"')


def main(volnar):
    failures = []

    def check(what, actual, expected):
        if actual == expected:
            print(f"PASS {what}", flush=True)
        else:
            failures.append(what)
            print(f"FAIL {what}\n     expected {expected!r}\n     got      {actual!r}", flush=True)

    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            stream = f"{base}/radio/icy.mp3?title=Song&name=Wave"
            os.makedirs(os.path.join(root, "files", "updates"))
            with open(os.path.join(root, "files", "updates", "VolnarStations.dat"), "wb") as f:
                f.write(f"{STATION}={stream}\u00a60\u00a60\u00a6\r\n".encode("utf-8"))

            with XSession() as session:
                home = tempfile.mkdtemp(dir=root)
                with open(os.path.join(home, "settings.ini"), "wb") as f:
                    f.write(f"[Main]\r\nDownloadStations=1\r\nShowBalloons=1\r\n"
                            f"[Server]\r\nUpdateHost={base}\r\n".encode("utf-8"))
                # In the compact view the main window is hidden and repaints nothing: no drawing
                # of the program's sends the title along when the station starts.
                program = session.launch([volnar, "-tray", "-play", STATION], home=home)
                try:
                    compact = wait_until(
                        lambda: next((w for w in program.windows() if name_of(w) == MAIN_TITLE
                                      and find(w, name=CHANGE_STATION) is not None), None),
                        "the compact view on the accessibility bus")
                    compact_x_window = str(program.x_window_of(compact))
                    main_window = wait_until(
                        lambda: next((w for w in program.windows() if name_of(w) == MAIN_TITLE
                                      and find(w, name=CHANGE_STATION) is None), None),
                        "the main window on the accessibility bus")
                    x_window = wait_until(
                        lambda: [w for w in session.xdotool(
                            "search", "--pid", str(program.pid), "--name", f"^{MAIN_TITLE}$",
                            check=False).split() if w != compact_x_window],
                        "the main window's X window")[0]
                    playing = f"{STATION} :: 128 kbps"
                    wait_until(lambda: playing in label_texts(fresh(main_window)),
                               f"the status line to show {playing!r}")
                    print("PASS the station plays", flush=True)
                    # One read, no waiting: the change went out together with the status text.
                    check("the task bar text names the station at once",
                          x_text_property(session, x_window, "_NET_WM_ICON_NAME"),
                          f"{STATION} - Volnar")
                    check("the window caption stays",
                          x_text_property(session, x_window, "_NET_WM_NAME"), MAIN_TITLE)
                except (WaitTimeout, AssertionError, subprocess.CalledProcessError) as error:
                    failures.append(str(error))
                    traceback.print_exc()
                    print(program.output(), file=sys.stderr)
                finally:
                    program.stop()
        finally:
            server.shutdown()

    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isfile(sys.argv[1]):
        print(f"usage: {sys.argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))

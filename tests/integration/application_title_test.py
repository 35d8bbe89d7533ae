#!/usr/bin/python3
"""The application title and the play indicators of the real program in a real X display with a
system tray, on both engines: while a station plays, the text task bars show for the main window
(its _NET_WM_ICON_NAME) names it, the tray's hint names it and its menu offers "Приостановить";
once the station is gone (its stream ends and the reconnect fails) every one of them shows the
stopped state again, and the status line says "Остановлено".

    /usr/bin/python3 tests/integration/application_title_test.py build/volnar

The program downloads its station list from a local update server at start and plays a station of
it named by "-play", with the main window hidden behind the compact view ("-tray"); the stream is a
local ICY stream that the test ends, after which the address answers 404. The status line, read
through the accessibility stack, tells when the station plays; by then the title must already be
on the X server, not waiting in the program's output buffer for some later event.
"""

import os
import subprocess
import sys
import tempfile
import threading
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402  (registers the radio paths)
import http_server  # noqa: E402
from http_server import route  # noqa: E402
from xsession import XSession, WaitTimeout, children, find, fresh, label_texts, name_of  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from xsession import wait_until  # noqa: E402

STATION = "Тест Волна"
# The compact view carries the program's name too; it is the window with the change-station button.
MAIN_TITLE = "Volnar"
CHANGE_STATION = "Сменить радиостанцию"
OFFER_PAUSE = "Приостановить"
OFFER_PLAY = "Воспроизвести"
STOPPED = "Остановлено"
RANDOM = "Случайная радиостанция"

# Set by the test: the stream of /radio/gone ends, and the address answers 404 from then on.
GONE = threading.Event()


@route("/radio/gone")
def _gone(req, query):
    if GONE.is_set():
        req.send_html(404, "Not Found")
        return
    http_radio._icy_stream(req, query, until=GONE)


def x_text_property(session, window, name):
    """The value of a text property of a window as xprop shows it, UTF-8 decoded."""
    env = dict(session.env, LC_ALL="C.UTF-8")
    result = subprocess.run(["xprop", "-id", str(window), name], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    _, _, value = result.stdout.partition(" = ")
    return value.strip().strip('"')


def tray_menu_items(program):
    """The names of the tray menu's items, read while it is open."""
    menu = program.open_tray_menu()
    try:
        return [name_of(item) for item in children(menu)]
    finally:
        program.close_menu(menu)


def tray_hint(program, expected, attempts=20):
    """The tray icon's hint, read by hovering until it reads expected or attempts run out: a
    tooltip still showing from the last hover may show the text it had then, and a hover that
    showed none (the pointer's move came too early for the icon) is tried again."""
    seen = []

    def hover():
        try:
            seen.append(program.tray_tooltip(attempts=50))
        except WaitTimeout:
            return False
        return seen[-1] == expected

    try:
        wait_until(hover, f"the tray hint {expected!r}", attempts=attempts)
    except WaitTimeout:
        pass
    return seen[-1] if seen else None


def run_engine(session, volnar, base, root, arguments, check):
    GONE.clear()
    home = write_program_folder(root, f"[Main]\r\nDownloadStations=1\r\nShowBalloons=1\r\n"
                                      f"[Server]\r\nUpdateHost={base}\r\n"
                                      f"[Extra]\r\nReconnectAttempts=1\r\n")
    # In the compact view the main window is hidden and repaints nothing: no drawing of the
    # program's sends the title along when the station starts.
    program = session.launch([volnar] + arguments + ["-tray", "-play", STATION], home=home)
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
        # Qt's other windows (its client leader, the tray icon's) carry the same name: the main
        # window is the largest of them besides the compact view. One of them may go between the
        # search and the size query; the search is then made again.
        def largest_named_window():
            found = [w for w in session.xdotool("search", "--pid", str(program.pid), "--name",
                                                f"^{MAIN_TITLE}$", check=False).split()
                     if w != compact_x_window]
            return max(found, key=lambda w: (lambda g: g[2] * g[3])(session.x_geometry(w)),
                       default=None)

        x_window = wait_until(largest_named_window, "the main window's X window")
        playing = f"{STATION} :: 128 kbps"
        wait_until(lambda: any(playing in text for text in label_texts(fresh(main_window))),
                   f"the status line to show {playing!r}")
        print("PASS the station plays", flush=True)
        # One read, no waiting: the change went out together with the status text.
        check("the task bar text names the station at once",
              x_text_property(session, x_window, "_NET_WM_ICON_NAME"), f"{STATION} - Volnar")
        check("the window caption stays",
              x_text_property(session, x_window, "_NET_WM_NAME"), MAIN_TITLE)
        # A start from the tray menu (the only station, picked at random) names it in the tray's
        # hint; the "-play" start leaves the hint as it was.
        menu = program.open_tray_menu()
        items = {name_of(item): item for item in children(menu)}
        check("the tray menu offers to pause", (OFFER_PAUSE in items, OFFER_PLAY in items),
              (True, False))
        program.click(items[RANDOM])
        # Its second line is the song the stream announces.
        expected = f"Volnar - {STATION}\n{STATION} — Song"
        check("the tray hint names the station and its song", tray_hint(program, expected),
              expected)
        wait_until(lambda: any(playing in text for text in label_texts(fresh(main_window))),
                   f"the status line to show {playing!r} again")

        # The station goes away: its stream ends and the one reconnect finds nothing.
        GONE.set()
        wait_until(lambda: STOPPED in label_texts(fresh(main_window)),
                   f"the status line to show {STOPPED!r}")
        print("PASS the status line says the station stopped", flush=True)
        check("the task bar text names no station",
              x_text_property(session, x_window, "_NET_WM_ICON_NAME"), MAIN_TITLE)
        check("the tray hint names no station", tray_hint(program, MAIN_TITLE), MAIN_TITLE)
        items = tray_menu_items(program)
        check("the tray menu offers to play", (OFFER_PAUSE in items, OFFER_PLAY in items),
              (False, True))
    finally:
        program.stop()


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
            stream = f"{base}/radio/gone?title=Song&name=Wave"
            http_server.serve_station_list(root, [(STATION, stream)])

            with XSession(tray=True) as session:
                for engine, arguments in (("the media player control", []),
                                          ("the pipeline (-dx)", ["-dx"])):
                    print(f"--- {engine} ---", flush=True)
                    try:
                        run_engine(session, volnar, base, root, arguments, check)
                    except (WaitTimeout, AssertionError, subprocess.CalledProcessError) as error:
                        failures.append(f"{engine}: {error}")
                        traceback.print_exc()
                        for started in session._programs[-1:]:
                            print(started.output(), file=sys.stderr)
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

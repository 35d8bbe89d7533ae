#!/usr/bin/python3
"""The songs a station announces, in the real program on a desktop with a system tray: the tray
tooltip's second line, a notice per song, the song history with its window, and the last station
started again at the next start, on both engines.

    /usr/bin/python3 tests/integration/song_titles_test.py build/volnar

A local Icecast server sends one mount whose titles the test sets through the server's admin
interface (Cyrillic, UTF-8); the program gets it as its station list from a local update server.
The first run starts it with "-play" and ends in order; the second starts with "-dx" and no
"-play", so the station comes back by itself, and its new song reaches the history the first run
began.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import history_titles, write_program_folder  # noqa: E402
from icecast import Icecast  # noqa: E402
from xsession import Checks, XSession, children, find, has_state, label_texts  # noqa: E402
from xsession import list_items, name_of, wait_until, WaitTimeout  # noqa: E402

STATION = "Станция Один"
MOUNT = "/one.mp3"
MAIN_TITLE = "Volnar"
HISTORY = "История"


def balloon_with(program, text):
    for window in program.windows():
        if has_state(window, xsession.pyatspi.STATE_SHOWING) and any(
                text in t for t in label_texts(window)):
            return window
    return None


def announce(icecast, home, title):
    """Sets a new song and waits until the program has recorded it."""
    icecast.set_title(MOUNT, title)
    wait_until(lambda: history_titles(home)[-1:] == [title], f"{title!r} in the history",
               attempts=600)


def first_run(checks, session, volnar, home, icecast):
    program = session.launch([volnar, "-play", STATION], home=home)
    try:
        program.wait_window(MAIN_TITLE)
        announce(icecast, home, "Кино - Группа крови")
        tooltip = program.tray_tooltip()
        checks.equal("the tray tooltip's second line is the station and its song",
                     tooltip.splitlines()[-1:], [f"{STATION} — Кино - Группа крови"])

        # The first songs after a start may fall in its quiet seconds: new songs come until one
        # is announced. Each shows as "station: title".
        noticed = None
        for n in range(1, 60):
            title = f"Ария - Песня {n}"
            announce(icecast, home, title)
            try:
                wait_until(lambda: balloon_with(program, f"{STATION}: {title}"),
                           "the song's notice", attempts=30)
                noticed = title
                break
            except WaitTimeout:
                continue
        checks.check("a new song shows a notice \"station: title\"", noticed is not None)

        menu = program.open_tray_menu()
        item = next((i for i in children(menu) if name_of(i) == HISTORY), None)
        checks.check("the tray menu has \"История\"", item is not None)
        program.click(item)
        window = program.wait_window(HISTORY)
        songs = find(window, name=HISTORY, skip_roles=(xsession.pyatspi.ROLE_LIST_ITEM,))
        rows = [name_of(i) for i in list_items(songs)] if songs is not None else []
        checks.check("the history window lists the newest song first",
                     rows and rows[0].endswith(f"{STATION} — {noticed}")
                     and rows[-1].endswith(f"{STATION} — Кино - Группа крови"), rows[:3])
        checks.equal("the program ends in order", program.terminate(), 0)
    finally:
        program.stop()


def second_run(checks, session, volnar, home, icecast):
    before = history_titles(home)
    program = session.launch([volnar, "-dx"], home=home)
    try:
        program.wait_window(MAIN_TITLE)
        # No "-play": the station of the last run plays again, and its songs reach the history.
        announce(icecast, home, "Сплин - Выхода нет")
        after = history_titles(home)
        checks.equal("the last station plays at the start on the pipeline engine; the history "
                     "of the last run is kept", after[:len(before)], before)
        checks.equal("the program ends in order", program.terminate(), 0)
    finally:
        program.stop()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            with Icecast((MOUNT,)) as icecast, XSession(tray=True) as session:
                http_server.serve_station_list(root, [(STATION, icecast.url(MOUNT))])
                home = write_program_folder(
                    root, f"[Main]\r\nDownloadStations=1\r\nShowBalloons=1\r\n"
                          f"[Server]\r\nUpdateHost=http://127.0.0.1:{port}\r\n"
                          f"[Extra]\r\nNotifyTitles=1\r\nResumeLastStation=1\r\n")
                try:
                    first_run(checks, session, volnar, home, icecast)
                    with open(os.path.join(home, "settings.ini"), "rb") as f:
                        settings = f.read().decode("utf-8")
                    checks.check("the station on at the end is kept for the next start",
                                 f"LastStation={STATION}" in settings)
                    second_run(checks, session, volnar, home, icecast)
                except Exception as error:  # noqa: BLE001 -- reported with the program's output
                    checks.error("song titles", error)
                    for program in list(session._programs):
                        print(program.output()[-3000:], flush=True)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    xsession.run_test(main)

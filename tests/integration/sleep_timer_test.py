#!/usr/bin/python3
"""The sleep timer of the real program in a real X display with a system tray: its submenu in the
tray menu, the minutes left in the tray's tooltip, and at the end a pause, with the volume the
listener set kept for the next play and in the saved settings.

    /usr/bin/python3 tests/integration/sleep_timer_test.py build/volnar

VOLNAR_SLEEP_MINUTE_MS shortens the timer's minute (and its half-minute fade with it), so that
"15 мин." runs out in 45 s here. The station is a local ICY stream started with "-play".
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
import pyatspi  # noqa: E402
from xsession import XSession, Checks, EventRecorder, children, find, fresh, label_texts  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from xsession import name_of, role_of, run_test, wait_until  # noqa: E402

STATION = "Тест Волна"
MAIN_TITLE = "Volnar"
MINUTE_MS = 3000
CHOICES = ["15 мин.", "30 мин.", "60 мин.", "90 мин.", "Выключен"]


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
            with XSession(tray=True) as session:
                program = session.launch([volnar, "-play", STATION], home=home,
                                         env={"VOLNAR_SLEEP_MINUTE_MS": str(MINUTE_MS)})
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

                    tooltip = program.tray_tooltip()
                    minutes = re.search(r"Таймер сна: (\d+) мин\.", tooltip or "")
                    checks.check("the tray tooltip shows the minutes left",
                                 minutes is not None and 1 <= int(minutes.group(1)) <= 15,
                                 repr(tooltip))

                    wait_until(lambda: find(fresh(main_window), name="Воспроизвести"),
                               "the timer to run out and pause", attempts=3000)
                    slider = find(fresh(main_window), role=pyatspi.ROLE_SLIDER)
                    checks.equal("the volume slider keeps the listener's level",
                                 slider.queryValue().currentValue, 70.0)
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

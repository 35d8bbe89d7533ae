#!/usr/bin/python3
"""The program used with the keyboard alone (xdotool keys into its window; no pointer): the list
takes the focus by Tab, Enter plays the station, Space on it pauses, Tab reaches the play button,
whose name is its hint, and Enter on it resumes; Enter on the command "Настройки" opens the
settings.

    /usr/bin/python3 tests/integration/keyboard_only_test.py build/volnar

The station list is downloaded from a local update server (one station, a local ICY stream) and
shown as a plain list (-noicons), so that Home is the station.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import XSession, Checks, find, fresh, has_state, label_texts, run_test  # noqa: E402
from xsession import wait_until  # noqa: E402

STATION = "Тест Волна"
PLAY = "Воспроизвести"
PAUSE = "Приостановить"


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            http_server.serve_station_list(root, [(STATION, f"{base}/radio/icy")])
            with XSession() as session:
                pyatspi = xsession.pyatspi
                home = session._temp_dir("home-", session.root)
                with open(os.path.join(home, "settings.ini"), "wb") as f:
                    f.write(f"[Main]\r\nDownloadStations=1\r\nCheckUpdates=0\r\n"
                            f"[Server]\r\nUpdateHost={base}\r\n".encode("utf-8"))
                program = session.launch([volnar, "-noicons"], home=home)
                window = program.wait_window("Volnar")
                stations = wait_until(lambda: find(fresh(window), name="Радиостанции"),
                                      "the station list by its accessible name")

                def focused(acc):
                    return has_state(fresh(acc), pyatspi.STATE_FOCUSED)

                # Tab goes round the window's controls; the list is among them.
                for _ in range(12):
                    if focused(stations):
                        break
                    program.press_keys(window, "Tab")
                checks.check("Tab reaches the station list", focused(stations))

                wait_until(lambda: find(fresh(window), name=STATION), "the downloaded station")
                program.press_keys(window, "Home", "Return")
                playing = f"{STATION} :: 128 kbps"
                wait_until(lambda: any(playing in t for t in label_texts(fresh(window))),
                           "the station to play after Enter")
                print("PASS Enter in the list plays the station", flush=True)
                wait_until(lambda: find(fresh(window), name=PAUSE), "the play button to offer pause")

                program.press_keys(window, "space")
                button = wait_until(lambda: find(fresh(window), name=PLAY),
                                    "Space to pause: the play button offers to play")
                print("PASS Space on the playing station pauses it", flush=True)

                for _ in range(12):
                    if focused(button):
                        break
                    program.press_keys(window, "shift+Tab")
                checks.check("Tab reaches the play button, named by its hint", focused(button))
                program.press_keys(window, "Return")
                wait_until(lambda: find(fresh(window), name=PAUSE),
                           "Enter on the play button to resume")
                print("PASS Enter on the play button resumes", flush=True)

                for _ in range(12):
                    if focused(stations):
                        break
                    program.press_keys(window, "Tab")
                # The command items close the list; "Настройки" is the last but one.
                program.press_keys(window, "End", "Up", "Return")
                settings = program.wait_window("Настройки")
                checks.check("Enter on the command \"Настройки\" opens the settings",
                             settings is not None)
                program.stop()
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

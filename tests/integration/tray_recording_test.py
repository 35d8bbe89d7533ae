#!/usr/bin/python3
"""Recording from the tray menu of the real program, on both engines: "Записывать" is there and
off at the start; ticked, what the station sends goes into the music folder under the station's
name and the title it announces, while the station keeps playing.

    /usr/bin/python3 tests/integration/tray_recording_test.py build/volnar

The station is a local ICY MP3 stream started with "-play"; HOME is a fresh folder, so the music
folder is its "Music".
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
import pyatspi  # noqa: E402
from xsession import XSession, Checks, children, fresh, label_texts, name_of  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from xsession import run_test, wait_until  # noqa: E402

STATION = "Тест Волна"
MAIN_TITLE = "Volnar"
RECORD = "Записывать"


def recorded(music):
    folder = os.path.join(music, "Volnar", STATION)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []


def run_engine(session, volnar, base, root, arguments, checks):
    home = write_program_folder(root, f"[Main]\r\nDownloadStations=1\r\n"
                                      f"[Server]\r\nUpdateHost={base}\r\n")
    user_home = tempfile.mkdtemp(dir=root)
    program = session.launch([volnar] + arguments + ["-play", STATION], home=home,
                             env={"HOME": user_home, "XDG_CONFIG_HOME": user_home + "/.config"})
    try:
        main_window = program.wait_window(MAIN_TITLE)
        wait_until(lambda: any("128 kbps" in t for t in label_texts(fresh(main_window))),
                   "the station to play")
        menu = program.open_tray_menu()
        item = next((i for i in children(menu) if name_of(i) == RECORD), None)
        checks.check("the tray menu has the recording item", item is not None)
        checks.check("recording is off at the start",
                     item is not None and not item.getState().contains(pyatspi.STATE_CHECKED))
        program.click(item)
        music = os.path.join(user_home, "Music")
        wait_until(lambda: any(os.path.getsize(f) > 64000 for f in recorded(music)),
                   "the recording to grow")
        files = recorded(music)
        checks.check("the file is named after the title", files and
                     files[-1].endswith(" Song.mp3"), repr(files))
        checks.check("the station still plays",
                     any("128 kbps" in t for t in label_texts(fresh(main_window))))
    finally:
        program.stop()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            stream = f"{base}/radio/icy?title=Song&name=Wave"
            http_server.serve_station_list(root, [(STATION, stream)])
            with XSession(tray=True) as session:
                for engine, arguments in (("GStreamer", []), ("the pipeline (-dx)", ["-dx"])):
                    print(f"--- {engine} ---", flush=True)
                    try:
                        run_engine(session, volnar, base, root, arguments, checks)
                    except Exception as error:  # noqa: BLE001
                        checks.error(engine, error)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

#!/usr/bin/python3
"""The pipeline engine ("-dx") lives in a module the program loads at its first play. Installed
with `cmake --install` into a temporary prefix, the program finds its module in the installed
layout and plays a station on it; the same executable alone, without its module, fails the start
as any start fails: the window stays, the status line says why, and no request reaches the
station.

    /usr/bin/python3 tests/integration/pipeline_module_test.py build/volnar
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import Checks, WaitTimeout, XSession, fresh, label_texts, run_test  # noqa: E402
from xsession import wait_until, write_program_folder  # noqa: E402

STATION = "Тест Волна"
MAIN_TITLE = "Volnar"
MODULE = "volnar-pipeline.so"


def start(session, volnar, base, root):
    home = write_program_folder(root, f"[Main]\r\nDownloadStations=1\r\n"
                                      f"[Server]\r\nUpdateHost={base}\r\n")
    program = session.launch([volnar, "-dx", "-play", STATION], home=home)
    window = program.wait_window(title=MAIN_TITLE, roles=(xsession.pyatspi.ROLE_FRAME,))
    return program, window


def stream_requests(server):
    with server.lock:
        return server.counts["/radio/icy.mp3"]


def status_shows(window, text):
    return any(text in label for label in label_texts(fresh(window)))


def main(volnar):
    checks = Checks()
    build = os.path.dirname(volnar)
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            http_server.serve_station_list(root, [(STATION, f"{base}/radio/icy.mp3?name=Wave")])
            prefix = os.path.join(root, "prefix")
            installed = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                       stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                       timeout=300)
            checks.check("cmake --install", installed.returncode == 0, installed.stderr)
            alone = os.path.join(root, "alone")
            os.mkdir(alone)
            shutil.copy2(volnar, alone)

            with XSession() as session:
                program, window = start(session, os.path.join(prefix, "bin", "volnar"), base, root)
                try:
                    playing = f"{STATION} :: 128 kbps"
                    wait_until(lambda: status_shows(window, playing),
                               f"the status line to show {playing!r}")
                    checks.check("the installed program plays on its installed module", True)
                except WaitTimeout as error:
                    checks.error("the installed program plays on its installed module", error)
                    print(program.output(), file=sys.stderr)
                finally:
                    program.stop()

                requests_before = stream_requests(server)
                program, window = start(session, os.path.join(alone, "volnar"), base, root)
                try:
                    wait_until(lambda: status_shows(window, MODULE),
                               f"the status line to name {MODULE}")
                    checks.check("without its module the start fails, saying why", True)
                    checks.check("the program goes on", program.running())
                    checks.check("the window stays", fresh(window) is not None)
                    checks.equal("no request reached the station",
                                 stream_requests(server),
                                 requests_before)
                except WaitTimeout as error:
                    checks.error("without its module the start fails, saying why", error)
                    print(program.output(), file=sys.stderr)
                finally:
                    program.stop()
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

#!/usr/bin/python3
"""Song titles from a live HLS station whose segments carry them in ID3 tags, in the real
program on both engines: packed audio (an ID3 tag at the start of each .aac segment, as Apple's
HLS sends audio without MPEG-TS), and MPEG-TS segments with a timed-metadata stream of ID3 tags
beside the AAC.

    /usr/bin/python3 tests/integration/hls_titles_test.py build/volnar

The stations are tests/support/hls.py's PackedAudioStation, served by a local HTTP server; the
program gets them as its station list from a local update server and plays it with "-play". The
titles are read where the program puts each new song: its song history (History.dat).

On each engine, the title the segments carry when the program starts reaches the history, and
so does the next one that later segments carry while the station plays.
"""

import contextlib
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
from hls import PackedAudioStation  # noqa: E402
from xsession import Checks, XSession, run_test, wait_until, WaitTimeout  # noqa: E402
from xsession import history_titles, write_program_folder  # noqa: E402

MAIN_TITLE = "Volnar"
HISTORY_ATTEMPTS = 600      # polls of the history; only stops a hang
ENGINES = [("GStreamer engine", []), ("pipeline engine (-dx)", ["-dx"])]
STATIONS = [("HLS песни", "aac"), ("HLS TS песни", "ts")]  # (name, segment container)


def titles_reach_history(checks, session, volnar, home, station, name, engine, engine_args):
    engine = f"{engine}, .{station.container}"
    first, second = f"Кино - Звезда ({engine})", f"Сплин - Романс ({engine})"
    station.set_title(first)
    program = session.launch([volnar, *engine_args, "-play", name], home=home)
    try:
        program.wait_window(MAIN_TITLE)
        try:
            wait_until(lambda: history_titles(home)[-1:] == [first], f"{first!r} in the history",
                       attempts=HISTORY_ATTEMPTS)
        except WaitTimeout:
            pass
        heard = history_titles(home)
        checks.check(f"{engine}: the title of the segments' ID3 tags is the song",
                     heard[-1:] == [first], f"history: {heard}\n{program.output()[-2000:]}")
        station.set_title(second)
        try:
            wait_until(lambda: history_titles(home)[-1:] == [second],
                       f"{second!r} in the history", attempts=HISTORY_ATTEMPTS)
        except WaitTimeout:
            pass
        heard = history_titles(home)
        checks.check(f"{engine}: a new title in later segments is the next song",
                     heard[-2:] == [first, second],
                     f"history: {heard}\n{program.output()[-2000:]}")
        checks.equal(f"{engine}: the program ends in order", program.terminate(), 0)
    finally:
        program.stop()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        update_host = f"http://127.0.0.1:{port}"
        try:
            with contextlib.ExitStack() as stack:
                stations = [(stack.enter_context(PackedAudioStation(
                    os.path.join(root, "hls", container), container=container)), name)
                    for name, container in STATIONS]
                session = stack.enter_context(XSession())
                http_server.serve_station_list(
                    root, [(name, f"{update_host}/hls/{station.container}/index.m3u8")
                           for station, name in stations])
                settings = (f"[Main]\r\nDownloadStations=1\r\n"
                            f"[Server]\r\nUpdateHost={update_host}\r\n")
                for station, name in stations:
                    for engine, engine_args in ENGINES:
                        titles_reach_history(checks, session, volnar,
                                             write_program_folder(root, settings), station, name,
                                             engine, engine_args)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

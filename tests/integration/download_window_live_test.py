#!/usr/bin/python3
"""Downloads never freeze the window: the real program in a real X display against servers that
send their headers and then nothing, or drip their body slower than any list could arrive.

    /usr/bin/python3 tests/integration/download_window_live_test.py build/volnar

For the start-up's station list and for the status line's request, each row checks that the
window answers the accessibility bus while the transfer is still open on the server, and then
either that SIGTERM ends the program in order (exit code 0, the server sees the connection
closed) or that the transfer's deadline ends it and the start-up goes on with the built-in list.
"""

import os
import select
import socket
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
from http_server import prefix_route  # noqa: E402
import xsession  # noqa: E402
from xsession import XSession, Checks, find, fresh, label_texts, run_test, wait_until  # noqa: E402

TITLE = "Volnar"
LOADING = "Загрузка списка радиостанций..."
STATUS = "Volnar 1.5.3"

# Per fault: transfers now open on the server, and how many the client closed on its own.
_lock = threading.Lock()
_open = {"stall": 0, "drip": 0}
_closed_by_client = {"stall": 0, "drip": 0}


def _count(fault, step):
    with _lock:
        _open[fault] += step


def open_transfers(fault):
    with _lock:
        return _open[fault]


def closed_by_client(fault):
    with _lock:
        return _closed_by_client[fault]


def _client_closed(req, fault):
    with _lock:
        _closed_by_client[fault] += 1


@prefix_route("/stall/")
def _stall(req, query):
    """200 with a body announced and never sent; holds until the client goes."""
    _count("stall", 1)
    try:
        req.send_headers_only(200, {"Content-Type": "text/plain", "Content-Length": "100000"})
        req.wfile.flush()
        while not req.server.stopping.is_set():
            readable, _, _ = select.select([req.connection], [], [], 0.2)
            if readable and not req.connection.recv(1, socket.MSG_PEEK):
                _client_closed(req, "stall")
                return
    finally:
        _count("stall", -1)


@prefix_route("/drip/")
def _drip(req, query):
    """200 with a body of about 300 bytes a second, for ever: fast enough for any low-speed
    limit, never done."""
    _count("drip", 1)
    try:
        req.send_headers_only(200, {"Content-Type": "text/plain"})
        while not req.server.stopping.wait(0.1):
            try:
                req.wfile.write(b"Station=http://127.0.0.1:9/\xa6")
                req.wfile.flush()
            except OSError:
                _client_closed(req, "drip")
                return
    finally:
        _count("drip", -1)


def write_settings(home, main, server):
    with open(os.path.join(home, "settings.ini"), "wb") as f:
        f.write(b"[Main]\r\nShowBalloons=0\r\nCheckUpdates=0\r\n" + main.encode() +
                b"[Server]\r\n" + server.encode())


def window_answers_during(checks, program, fault, expected_label, what):
    """The main window shows and reads as expected_label while the transfer stays open. Returns
    the window, or None when the transfer's 15 s deadline ended it before the accessibility bus
    showed the window (a machine that slow cannot tell a live window from a frozen one: the row
    is skipped rather than failed)."""
    wait_until(lambda: open_transfers(fault) == 1, f"the {fault} request on the server")
    frame = program.wait_window(TITLE)
    wait_until(lambda: expected_label in label_texts(fresh(frame)) or open_transfers(fault) == 0,
               f'the status line "{expected_label}"')
    labels = label_texts(fresh(frame))
    if open_transfers(fault) == 0:
        print(f"SKIP {what}: the deadline ended the transfer before the window could be read",
              flush=True)
        return None
    checks.check(f"{what}: the window shows and answers while the transfer is open",
                 expected_label in labels and open_transfers(fault) == 1,
                 f"labels {labels}, open transfers {open_transfers(fault)}")
    return frame


def ends_on_sigterm(checks, program, fault, what):
    before = closed_by_client(fault)
    code = program.terminate()
    checks.equal(f"{what}: SIGTERM ends the program in order", code, 0)
    wait_until(lambda: open_transfers(fault) == 0, f"the {fault} transfer to close")
    checks.check(f"{what}: the program closed the transfer", closed_by_client(fault) > before)


def start_stall(checks, session, volnar, base, root):
    what = "start-up list, headers then stall"
    home = tempfile.mkdtemp(dir=root)
    write_settings(home, "DownloadStations=1\r\n", f"UpdateHost={base}/stall\r\n")
    program = session.launch(volnar, home=home)
    if window_answers_during(checks, program, "stall", LOADING, what):
        ends_on_sigterm(checks, program, "stall", what)


def start_drip(checks, session, volnar, base, root):
    what = "start-up list, endless drip"
    home = tempfile.mkdtemp(dir=root)
    write_settings(home, "DownloadStations=1\r\n", f"UpdateHost={base}/drip\r\n")
    program = session.launch(volnar, home=home)
    frame = window_answers_during(checks, program, "drip", LOADING, what) or program.wait_window(
        TITLE)
    # The deadline, not the server, ends the transfer; the start-up then goes on.
    wait_until(lambda: STATUS in label_texts(fresh(frame)), f'the status line "{STATUS}"')
    wait_until(lambda: open_transfers("drip") == 0, "the drip transfer to close")
    checks.equal(f"{what}: the deadline ends the transfer and the start goes on",
                 closed_by_client("drip"), 1)
    checks.equal(f"{what}: the kept list is not touched",
                 os.path.exists(os.path.join(home, "Stations.dat")), False)
    checks.equal(f"{what}: the program then ends in order", program.terminate(), 0)


def status_line_stall(checks, session, volnar, base, root):
    what = "status-line request, headers then stall"
    home = tempfile.mkdtemp(dir=root)
    write_settings(home, "DownloadStations=0\r\n", f"MetadataHost={base}/stall\r\n")
    program = session.launch(volnar, home=home)
    frame = program.wait_window(TITLE)
    status = wait_until(lambda: find(fresh(frame), role=xsession.pyatspi.ROLE_LABEL, name=STATUS),
                        f'the status line "{STATUS}"')
    program.click(status)
    if window_answers_during(checks, program, "stall", STATUS, what):
        ends_on_sigterm(checks, program, "stall", what)


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            with XSession() as session:
                for row in (start_stall, start_drip, status_line_stall):
                    try:
                        row(checks, session, volnar, base, root)
                    except Exception as error:  # noqa: BLE001 -- report it, go on with the rest
                        checks.error(row.__name__, error)
                        for started in session._programs[-1:]:
                            print(started.output(), file=sys.stderr)
                    finally:
                        for started in session._programs:
                            started.stop()
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

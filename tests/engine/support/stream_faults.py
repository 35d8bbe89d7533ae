"""Audio faults for tests/support/http_server.py (load with --plugin): a real stream that goes
wrong after it has started, served from a file under the server's root.

    /stream/stall?file=F&after=N[&resume=S]
        200 audio/mpeg, the first N bytes of F at once, then nothing while the connection stays
        open; with resume, the rest of F after S seconds (then the connection closes).
    /stream/drip?file=F&after=N&rate=B
        the first N bytes of F at once, then B bytes a second (in tenths) to the end of F.
    /stream/cut?file=F&after=N
        announces F's whole length, sends its first N bytes and closes the connection.

Every route gives up when the server shuts down.
"""

import os

from http_server import route


def _file_bytes(req, query):
    name = query.get("file", [""])[0]
    full = os.path.realpath(os.path.join(req.server.root, name))
    if not name or not full.startswith(req.server.root + os.sep) or not os.path.isfile(full):
        req.send_html(404, "Not Found")
        return None
    with open(full, "rb") as f:
        return f.read()


def _int(query, name, default):
    try:
        return int(query.get(name, [default])[0])
    except ValueError:
        return default


def _send(req, data):
    req.wfile.write(data)
    req.wfile.flush()


@route("/stream/stall")
def _stall(req, query):
    data = _file_bytes(req, query)
    if data is None:
        return
    after = _int(query, "after", 48000)
    req.send_headers_only(200, {"Content-Type": "audio/mpeg"})
    _send(req, data[:after])
    resume = query.get("resume", [None])[0]
    if resume is None:
        req.wait_for_shutdown()
        return
    if req.server.stopping.wait(float(resume)):
        return
    _send(req, data[after:])


@route("/stream/drip")
def _drip(req, query):
    data = _file_bytes(req, query)
    if data is None:
        return
    after = _int(query, "after", 48000)
    step = max(1, _int(query, "rate", 1000) // 10)
    req.send_headers_only(200, {"Content-Type": "audio/mpeg"})
    _send(req, data[:after])
    at = after
    while at < len(data):
        if req.server.stopping.wait(0.1):
            return
        _send(req, data[at:at + step])
        at += step


@route("/stream/cut")
def _cut(req, query):
    data = _file_bytes(req, query)
    if data is None:
        return
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "Content-Length": str(len(data))})
    _send(req, data[:_int(query, "after", 48000)])

"""Radio paths for http_server.py (load with --plugin): an endless MP3 stream with ICY metadata
and playlist files served with a chosen Content-Type.

    /radio/icy.mp3?title=T&name=N&charset=C&seconds=S&br=B
        an MP3 stream (a 440 Hz tone at 128 kbit/s, paced in real time after a 64 KiB burst).
        A client that sends "Icy-MetaData: 1" gets StreamTitle=T every 8192 bytes (icy-metaint).
        T and N (icy-name) are encoded in C (default utf-8; cp1251 for Windows-1251 stations).
        icy-br: B (default 128). With S the stream stops after S seconds and the connection closes.
    /radio/icy?...
        the same stream at an address without an extension, as many stations have.
    /radio/typed?file=F&type=T
        the file F of the served folder with Content-Type T.

The MP3 data is made once per server by ffmpeg (a library of the machine, not of the code under test).
"""

import os
import subprocess
import threading
import time

from http_server import route

_MP3 = None
_MP3_LOCK = threading.Lock()
_BYTES_PER_SECOND = 16000  # 128 kbit/s
_METAINT = 8192
_BURST = 65536


def _mp3():
    global _MP3
    with _MP3_LOCK:
        if _MP3 is None:
            _MP3 = subprocess.run(
                ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2", "-c:a", "libmp3lame",
                 "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3", "-"],
                check=True, capture_output=True).stdout
        return _MP3


def _arg(query, name, default=None):
    values = query.get(name)
    return values[0] if values else default


def _metadata_block(title, charset):
    text = b"StreamTitle='" + title.encode(charset) + b"';"
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text.ljust(blocks * 16, b"\0")


@route("/radio/icy")
@route("/radio/icy.mp3")
def _icy_stream(req, query, until=None):
    """Serves the stream; a test's own route may pass a threading.Event that ends it when set."""
    charset = _arg(query, "charset", "utf-8")
    title = _arg(query, "title", "")
    name = _arg(query, "name", "")
    seconds = float(_arg(query, "seconds", "0"))
    bitrate = _arg(query, "br", "128")
    with_meta = req.headers.get("Icy-MetaData", "0").strip() == "1"
    data = _mp3()

    lines = [b"HTTP/1.0 200 OK", b"Content-Type: audio/mpeg", b"icy-br: " + bitrate.encode()]
    if name:
        lines.append(b"icy-name: " + name.encode(charset))
    if with_meta:
        lines.append(b"icy-metaint: %d" % _METAINT)
    req.close_connection = True
    req.wfile.write(b"\r\n".join(lines) + b"\r\n\r\n")
    if req.command == "HEAD":
        return

    start = time.monotonic()
    sent = 0          # audio bytes sent
    position = 0      # position in the looped MP3 data
    until_meta = _METAINT
    first_meta = True
    while not req.server.stopping.is_set() and not (until and until.is_set()):
        elapsed = time.monotonic() - start
        if seconds and elapsed >= seconds:
            break
        allowed = _BURST + int(elapsed * _BYTES_PER_SECOND)
        if sent >= allowed:
            time.sleep(0.02)
            continue
        count = min(allowed - sent, 4096, len(data) - position)
        if with_meta:
            count = min(count, until_meta)
        req.wfile.write(data[position:position + count])
        sent += count
        position = (position + count) % len(data)
        if with_meta:
            until_meta -= count
            if until_meta == 0:
                # The title goes out once, then empty blocks (no change), as servers do.
                req.wfile.write(_metadata_block(title, charset) if first_meta else b"\0")
                first_meta = False
                until_meta = _METAINT
    req.wfile.flush()


@route("/radio/typed")
def _typed(req, query):
    name = os.path.basename(_arg(query, "file", ""))
    path = os.path.join(req.server.root, name)
    if not name or not os.path.isfile(path):
        req.send_html(404, "Not Found")
        return
    with open(path, "rb") as f:
        req.send_body(f.read(), _arg(query, "type", "application/octet-stream"))

#!/usr/bin/env python3
"""A small fault-injecting HTTP/1.1 server for Volnar's tests (standard library only).

Run as a program:

    python3 http_server.py --root DIR [--plugin FILE ...] [--exit-with-stdin]

It binds 127.0.0.1 on a free port, prints "PORT <n>" on standard output (flushed) and serves the
files of DIR. With --exit-with-stdin it ends when its standard input reaches end of file, so that a
test that dies cannot leave it running.

Special paths (every other path is a file under the root):

    /fault/hang              accepts the request and never answers
    /fault/close             accepts the request and closes the connection without an answer
    /fault/drip?bytes=N      200, Content-Length N (default 60), one byte per second
    /fault/cut               announces Content-Length 100000, sends 1000 bytes, closes
    /fault/html?status=S     an HTML page (text/html) with status S (default 200)
    /fault/garbage?bytes=N   200, N random bytes (default 4096)
    /fault/big?bytes=N&chunked=1
                             200, N bytes of 'x' (default 1 MiB), with Content-Length or chunked
    /fault/redirect-loop     302 to itself, for ever
    /fault/404, /fault/500   that status with a small HTML page
    /redirect?to=URL&code=C  redirect (default 302) to URL
    /__count?path=P          how many requests P has received, as plain text
    /__lastquery?path=P      the query string of the last request for P (404 if none came)
    /__reset                 forgets the counts and queries

Requests for the control paths (/__*) are not counted.

Extending: a plugin file (--plugin) or a test that imports this module registers more paths with
the decorators below. A handler receives the request handler (see Handler's helpers: send_body,
send_headers_only, start_chunked, send_chunk, end_chunked, wait_for_shutdown) and the parsed query
(dict of lists):

    from http_server import route, prefix_route

    @route("/playlist.pls")
    def playlist(req, query):
        req.send_body(b"[playlist]\\n...", "audio/x-scpls")

    @prefix_route("/stream/")
    def stream(req, query):
        req.send_headers_only(200, {"Content-Type": "audio/mpeg"})
        while not req.server.stopping.is_set():
            req.wfile.write(next_frame())

To run one in-process from a Python test, use start_server(root) -> (server, port) and
server.shutdown() at the end.
"""

import argparse
import collections
import html
import importlib.util
import mimetypes
import os
import random
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_ROUTES = {}
_PREFIX_ROUTES = []


def route(path):
    """Registers a handler for an exact path."""

    def register(func):
        _ROUTES[path] = func
        return func

    return register


def prefix_route(prefix):
    """Registers a handler for every path that starts with prefix (longest prefix wins)."""

    def register(func):
        _PREFIX_ROUTES.append((prefix, func))
        _PREFIX_ROUTES.sort(key=lambda item: len(item[0]), reverse=True)
        return func

    return register


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, root, address=("127.0.0.1", 0)):
        super().__init__(address, Handler)
        self.root = os.path.realpath(root)
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.counts = collections.Counter()
        self.last_query = {}
        self.verbose = False

    def record(self, path, query):
        with self.lock:
            self.counts[path] += 1
            self.last_query[path] = query

    def handle_error(self, request, client_address):
        # Clients that give up (timeouts, size caps) are what these tests are about.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)

    def shutdown(self):
        self.stopping.set()
        super().shutdown()
        self.server_close()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VolnarTestServer/1.0"

    # Helpers for route handlers.

    def send_body(self, body, content_type="application/octet-stream", status=200, headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_headers_only(self, status, headers, close=True):
        """Sends the status line and headers; the handler writes the body itself."""
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def start_chunked(self, status=200, content_type="application/octet-stream", headers=None):
        all_headers = {"Content-Type": content_type, "Transfer-Encoding": "chunked"}
        all_headers.update(headers or {})
        self.send_headers_only(status, all_headers, close=False)

    def send_chunk(self, data):
        if data:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

    def end_chunked(self):
        self.wfile.write(b"0\r\n\r\n")

    def send_html(self, status, title):
        page = "<!DOCTYPE html>\n<html><head><title>%s</title></head><body><h1>%s</h1></body></html>\n"
        text = html.escape(title)
        self.send_body(page % (text, text), "text/html; charset=utf-8", status)

    def wait_for_shutdown(self):
        self.server.stopping.wait()

    # Dispatch.

    def do_GET(self):
        self._dispatch()

    def do_HEAD(self):
        self._dispatch()

    def _dispatch(self):
        parts = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parts.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        if not path.startswith("/__"):
            self.server.record(path, parts.query)
        handler = _ROUTES.get(path)
        if handler is None:
            handler = next((h for prefix, h in _PREFIX_ROUTES if path.startswith(prefix)), None)
        try:
            if handler is not None:
                handler(self, query)
            else:
                self._serve_file(path)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def _serve_file(self, path):
        full = os.path.realpath(os.path.join(self.server.root, path.lstrip("/")))
        if full != self.server.root and not full.startswith(self.server.root + os.sep):
            self.send_html(403, "Forbidden")
            return
        if not os.path.isfile(full):
            self.send_html(404, "Not Found")
            return
        with open(full, "rb") as f:
            body = f.read()
        content_type = mimetypes.guess_type(full)[0] or "application/octet-stream"
        self.send_body(body, content_type)

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        if self.server.verbose:
            sys.stderr.write("%s - %s\n" % (self.address_string(), format % args))


def _int(query, name, default):
    try:
        return int(query.get(name, [default])[0])
    except ValueError:
        return default


# The built-in faults.


@route("/fault/hang")
def _hang(req, query):
    req.wait_for_shutdown()
    req.close_connection = True


@route("/fault/close")
def _close(req, query):
    req.close_connection = True


@route("/fault/drip")
def _drip(req, query):
    size = _int(query, "bytes", 60)
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": str(size)})
    for _ in range(size):
        req.wfile.write(b"d")
        req.wfile.flush()
        if req.server.stopping.wait(1.0):
            return


@route("/fault/cut")
def _cut(req, query):
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": "100000"})
    req.wfile.write(b"c" * 1000)
    req.wfile.flush()


@route("/fault/html")
def _html(req, query):
    req.send_html(_int(query, "status", 200), "Service page")


@route("/fault/garbage")
def _garbage(req, query):
    req.send_body(random.randbytes(_int(query, "bytes", 4096)))


@route("/fault/big")
def _big(req, query):
    size = _int(query, "bytes", 1 << 20)
    block = b"x" * 65536
    if query.get("chunked", ["0"])[0] == "1":
        req.start_chunked()
        if req.command != "HEAD":
            left = size
            while left > 0:
                req.send_chunk(block[:min(left, len(block))])
                left -= min(left, len(block))
            req.end_chunked()
        return
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": str(size)}, close=False)
    if req.command != "HEAD":
        left = size
        while left > 0:
            req.wfile.write(block[:min(left, len(block))])
            left -= min(left, len(block))


@route("/fault/redirect-loop")
def _redirect_loop(req, query):
    hop = _int(query, "n", 0) + 1
    req.send_body(b"", "text/plain", 302, {"Location": "/fault/redirect-loop?n=%d" % hop})


@route("/fault/404")
def _not_found(req, query):
    req.send_html(404, "Not Found")


@route("/fault/500")
def _server_error(req, query):
    req.send_html(500, "Internal Server Error")


@route("/redirect")
def _redirect(req, query):
    target = query.get("to", [""])[0]
    req.send_body(b"", "text/plain", _int(query, "code", 302), {"Location": target})


@route("/__count")
def _count(req, query):
    path = query.get("path", [""])[0]
    with req.server.lock:
        count = req.server.counts[path]
    req.send_body(str(count), "text/plain")


@route("/__lastquery")
def _last_query(req, query):
    path = query.get("path", [""])[0]
    with req.server.lock:
        last = req.server.last_query.get(path)
    if last is None:
        req.send_body("", "text/plain", 404)
    else:
        req.send_body(last, "text/plain")


@route("/__reset")
def _reset(req, query):
    with req.server.lock:
        req.server.counts.clear()
        req.server.last_query.clear()
    req.send_body("", "text/plain")


def load_plugin(path):
    # Plugins import this module by name; make that name refer to this very module.
    sys.modules.setdefault("http_server", sys.modules[__name__])
    spec = importlib.util.spec_from_file_location(
        "http_server_plugin_%d" % len(sys.modules), path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)


def serve_station_list(root, stations):
    """Puts `stations`, (name, address) pairs, where the program downloads its station list from
    a server started on `root`: files/updates/VolnarStations.dat, in the list's own format."""
    folder = os.path.join(root, "files", "updates")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "VolnarStations.dat"), "wb") as f:
        f.write("".join(f"{name}={address}\u00a60\u00a60\u00a6\r\n"
                        for name, address in stations).encode("utf-8"))


def start_server(root, verbose=False):
    """Starts a server in a background thread; returns (server, port)."""
    server = Server(root)
    server.verbose = verbose
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--plugin", action="append", default=[], help="Python file adding routes")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input reaches end of file")
    parser.add_argument("--verbose", action="store_true", help="log requests on stderr")
    args = parser.parse_args()

    sys.modules.setdefault("http_server", sys.modules[__name__])
    for plugin in args.plugin:
        load_plugin(plugin)

    server, port = start_server(args.root, args.verbose)
    print("PORT %d" % port, flush=True)
    try:
        if args.exit_with_stdin:
            while sys.stdin.buffer.read(4096):
                pass
        else:
            while True:
                time.sleep(3600)
    except KeyboardInterrupt:
        pass
    server.stopping.set()
    # Handler threads may be blocked in a hang or drip; they are daemons and die with us.
    os._exit(0)


if __name__ == "__main__":
    main()

"""Checks the parts of tests/support/http_server.py that the C++ tests do not reach: the plugin
mechanism, the end with standard input, file serving limits, counters and the garbage path."""

import http.client
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "http_server.py")

PLUGIN = '''
from http_server import route, prefix_route

@route("/hello.pls")
def hello(req, query):
    req.send_body("[playlist]\\nFile1=" + query.get("u", [""])[0] + "\\n", "audio/x-scpls")

@prefix_route("/stream/")
def stream(req, query):
    req.start_chunked(content_type="audio/mpeg")
    req.send_chunk(req.path.encode())
    req.end_chunked()
'''


class ServerProcess:
    def __init__(self, root, *extra):
        self.proc = subprocess.Popen(
            [sys.executable, SCRIPT, "--root", root, "--exit-with-stdin", *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        assert line.startswith("PORT "), line
        self.port = int(line.split()[1])

    def get(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        conn.request("GET", path)
        resp = conn.getresponse()
        body = resp.read()
        conn.close()
        return resp.status, resp.getheader("Content-Type"), body

    def close(self):
        self.proc.stdin.close()
        return self.proc.wait()


class HttpServerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "root")
        os.mkdir(self.root)
        with open(os.path.join(self.root, "a.m3u"), "wb") as f:
            f.write(b"http://x/\n")
        with open(os.path.join(self.tmp.name, "outside.txt"), "wb") as f:
            f.write(b"secret")
        plugin = os.path.join(self.tmp.name, "plugin.py")
        with open(plugin, "w") as f:
            f.write(PLUGIN)
        self.server = ServerProcess(self.root, "--plugin", plugin)

    def tearDown(self):
        if self.server.proc.poll() is None:
            self.server.proc.kill()
            self.server.proc.wait()
        self.tmp.cleanup()

    def test_plugins_add_routes(self):
        self.assertEqual(self.server.get("/hello.pls?u=http://s/1"),
                         (200, "audio/x-scpls", b"[playlist]\nFile1=http://s/1\n"))
        self.assertEqual(self.server.get("/stream/radio.mp3")[2], b"/stream/radio.mp3")
        # Built-in paths still work beside them.
        self.assertEqual(self.server.get("/fault/404")[0], 404)

    def test_files_stay_inside_the_root(self):
        self.assertEqual(self.server.get("/a.m3u")[2], b"http://x/\n")
        for path in ("/../outside.txt", "/%2e%2e/outside.txt", "/nothing"):
            with self.subTest(path=path):
                status, _, body = self.server.get(path)
                self.assertIn(status, (403, 404))
                self.assertNotIn(b"secret", body)

    def test_counts_queries_and_reset(self):
        self.server.get("/a.m3u?first=1")
        self.server.get("/a.m3u?second=2")
        self.assertEqual(self.server.get("/__count?path=/a.m3u")[2], b"2")
        self.assertEqual(self.server.get("/__lastquery?path=/a.m3u")[2], b"second=2")
        self.assertEqual(self.server.get("/__lastquery?path=/never")[0], 404)
        self.server.get("/__reset")
        self.assertEqual(self.server.get("/__count?path=/a.m3u")[2], b"0")

    def test_garbage_is_random_bytes_of_the_asked_size(self):
        first = self.server.get("/fault/garbage?bytes=1000")[2]
        second = self.server.get("/fault/garbage?bytes=1000")[2]
        self.assertEqual(len(first), 1000)
        self.assertNotEqual(first, second)

    def test_ends_when_standard_input_closes(self):
        self.assertEqual(self.server.close(), 0)


if __name__ == "__main__":
    # The test runner passes the program's path, which this test does not need.
    unittest.main(argv=sys.argv[:1])

"""Routes for the program update's tests (load into tests/support/http_server.py with --plugin)."""

from http_server import prefix_route


@prefix_route("/files/cut-")
def cut(req, query):
    """Announces 100000 bytes of an update file, sends 1000 and drops the connection."""
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": "100000"})
    req.wfile.write(b"#" * 1000)
    req.wfile.flush()
    req.close_connection = True


@prefix_route("/hang/")
def hang(req, query):
    """An update server (UpdateHost .../hang) that takes requests and never answers them."""
    req.wait_for_shutdown()
    req.close_connection = True


@prefix_route("/huge/")
def huge(req, query):
    """An update server (UpdateHost .../huge) whose every answer is 200 MB of zero bytes."""
    size = 200 << 20
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": str(size)})
    block = bytes(1 << 16)
    for _ in range(size // len(block)):
        req.wfile.write(block)

"""Routes for WebCopy_test (load into tests/support/http_server.py with --plugin)."""

from http_server import prefix_route, route


@route("/echo-headers")
def echo_headers(req, query):
    """200 with the request's User-Agent and Cache-Control headers, one per line."""
    body = "%s\n%s\n" % (req.headers.get("User-Agent", ""), req.headers.get("Cache-Control", ""))
    req.send_body(body, "text/plain")


@prefix_route("/via-proxy/")
def proxied(req, query):
    """Echoes the request target: a client that goes through this server as its proxy sends
    the absolute address."""
    req.send_body("via proxy: %s\n" % req.path, "text/plain")

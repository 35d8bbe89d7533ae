"""A stand-in for the open station directory's JSON API: a plugin of http_server.py.

Served from the files under ROOT/directory/, read at each request so that a test can change them
between two updates:

    /json/stations/search?countrycode=XX&...
                    the file XX.json as it is (404 when there is none); when XX.delay exists, its
                    number of seconds passes before the answer (a slow server)
    /json/servers   the file servers.json (the directory's list of its servers)
    /json/url/ID    a small JSON answer: the click report

Besides the counts of http_server.py, each search is also counted as the path /country/XX, and
/__agent answers with the User-Agent of the last search.
"""

import json
import os
import time

from http_server import prefix_route, route

_last_agent = {"value": ""}


def _file(req, name):
    return os.path.join(req.server.root, "directory", name)


def _send_file(req, name):
    path = _file(req, name)
    if not os.path.isfile(path):
        req.send_html(404, "Not Found")
        return
    with open(path, "rb") as f:
        req.send_body(f.read(), "application/json")


@route("/json/stations/search")
def search(req, query):
    code = query.get("countrycode", [""])[0]
    _last_agent["value"] = req.headers.get("User-Agent", "")
    if not code.isalpha() or len(code) != 2:
        req.send_html(400, "Bad Request")
        return
    req.server.record("/country/" + code, "&".join(f"{k}={v[0]}" for k, v in query.items()))
    delay = _file(req, code + ".delay")
    if os.path.isfile(delay):
        with open(delay) as f:
            end = time.monotonic() + float(f.read().strip() or "0")
        while time.monotonic() < end and not req.server.stopping.is_set():
            time.sleep(0.05)
    _send_file(req, code + ".json")


@route("/json/servers")
def servers(req, query):
    _send_file(req, "servers.json")


@prefix_route("/json/url/")
def click(req, query):
    req.send_body(json.dumps({"ok": True, "message": "retrieved station url"}).encode(),
                  "application/json")


@route("/__agent")
def agent(req, query):
    req.send_body(_last_agent["value"].encode(), "text/plain")

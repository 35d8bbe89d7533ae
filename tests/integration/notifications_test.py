#!/usr/bin/python3
"""Notifications on a desktop without a system tray, with balloons on (the default):

- with a notification service (a stand-in org.freedesktop.Notifications on the private session
  bus that records its calls): every notice goes to it as "Volnar" with the program's icon and its
  display time; a station name with markup characters arrives escaped; a second "Сейчас играет"
  notice replaces the first instead of stacking beside it, while other notices stand alone;
- with neither tray nor service: a warning shows in the status line for its display time and the
  status line's text comes back after it; an error becomes a message box.

    /usr/bin/python3 tests/integration/notifications_test.py build/volnar

The warning is the report of an unreadable line in "Favorites.dat", the error that of a
"Favorites.dat" that cannot be read at all (a folder of that name); "Сейчас играет" follows the
close of the main window while a local station plays.
"""

import json
import os
import queue
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_radio  # noqa: E402,F401  (registers the radio paths)
import http_server  # noqa: E402
from xsession import XSession, Checks, fresh, label_texts, name_of, run_test  # noqa: E402
from xsession import wait_until  # noqa: E402

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                    "notifications_stub.py")
STATION = "Тест <b>&</b> Волна"
BAD_LINE_TEXT = ("Строка 2 файла \"Favorites.dat\" не прочитана. Остальное избранное загружено; "
                 "прежний файл будет сохранён рядом с расширением .bak.")
GOOD_FAVOURITE = "Своя=http://127.0.0.1:9/x\u00a60\u00a60\u00a6"


class Calls:
    """The stand-in's JSON lines, read on a thread."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.queue.put(json.loads(line))

    def next(self, call, body_start="", timeout=300):
        """The next call of that name (whose body starts so); calls before it are passed by."""
        while True:
            entry = self.queue.get(timeout=timeout)
            if entry.get("call") == call and entry.get("body", "").startswith(body_start):
                return entry


def write_home(session, favourites, settings):
    home = session._temp_dir("home-", session.root)
    with open(os.path.join(home, "settings.ini"), "wb") as f:
        f.write(settings.encode("utf-8"))
    if favourites is None:
        os.mkdir(os.path.join(home, "Favorites.dat"))
    else:
        with open(os.path.join(home, "Favorites.dat"), "wb") as f:
            f.write(favourites.encode("utf-8"))
    return home


def with_service(checks, session, volnar, base):
    stub = subprocess.Popen(["/usr/bin/python3", STUB], env=session.env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    calls = Calls(stub.stdout)
    try:
        calls.next("ready")
        home = write_home(session, f"{GOOD_FAVOURITE}\r\nне строка\r\n",
                          f"[Main]\r\nDownloadStations=1\r\n[Server]\r\nUpdateHost={base}\r\n")
        program = session.launch([volnar, "-play", STATION], home=home)
        # The list update's notice comes first, then the favourites' warning.
        warning = calls.next("Notify", BAD_LINE_TEXT)
        checks.equal("a warning goes to the service as the program's, for its display time",
                     {k: warning[k] for k in ("app_name", "app_icon", "summary", "body",
                                              "replaces_id", "expire_timeout")},
                     {"app_name": "Volnar", "app_icon": "volnar", "summary": "Volnar",
                      "body": BAD_LINE_TEXT, "replaces_id": 0, "expire_timeout": 10000})
        window = program.wait_window("Volnar")
        playing = f"{STATION} :: 128 kbps"
        wait_until(lambda: any(playing in text for text in label_texts(fresh(window))),
                   f"the status line to show {playing!r}")
        escaped = "Сейчас играет: Тест &lt;b&gt;&amp;&lt;/b&gt; Волна"
        program.close_window(window)
        first = calls.next("Notify", "Сейчас играет")
        checks.equal("closing while playing: \"Сейчас играет\" with the name escaped",
                     (first["body"], first["replaces_id"], first["expire_timeout"]),
                     (escaped, 0, 3000))
        checks.check("it stands beside the warning", first["id"] != warning["id"], first)
        program.close_window(window)
        second = calls.next("Notify", "Сейчас играет")
        checks.equal("a second \"Сейчас играет\" replaces the first",
                     (second["body"], second["replaces_id"]), (escaped, first["id"]))
        program.stop()
    finally:
        stub.stdin.close()
        stub.wait(timeout=120)


def without_service(checks, session, volnar):
    home = write_home(session, f"{GOOD_FAVOURITE}\r\nне строка\r\n", "[Main]\r\n")
    program = session.launch([volnar], home=home)
    window = program.wait_window("Volnar")
    wait_until(lambda: BAD_LINE_TEXT in label_texts(fresh(window)),
               "the warning in the status line")
    print("PASS a warning shows in the status line", flush=True)
    # After its display time the line shows what it showed before: the version caption.
    wait_until(lambda: any(text.startswith("Volnar ") for text in label_texts(fresh(window))),
               "the status line's own text back after the warning's time")
    print("PASS the status line's text comes back after the warning's display time", flush=True)
    program.stop()

    home = write_home(session, None, "[Main]\r\n")
    program = session.launch([volnar], home=home)
    box = program.wait_message_box()
    checks.check("an error becomes a message box",
                 "Не удалось прочитать файл \"Favorites.dat\"." in label_texts(box),
                 label_texts(box))
    program.stop()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            base = f"http://127.0.0.1:{port}"
            http_server.serve_station_list(root, [(STATION, f"{base}/radio/icy")])
            with XSession(tray=False) as session:
                checks.check("the desktop has no tray", not session.tray_available())
                for what, run in (("with a notification service",
                                   lambda: with_service(checks, session, volnar, base)),
                                  ("with neither tray nor service",
                                   lambda: without_service(checks, session, volnar))):
                    print(f"--- {what} ---", flush=True)
                    try:
                        run()
                    except Exception as error:  # noqa: BLE001 -- report and go on
                        checks.error(what, error)
                        for started in session._programs[-1:]:
                            print(started.output(), file=sys.stderr)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

#!/usr/bin/python3
"""The program update end to end: the real program finds a newer build on a local update server,
offers it in a tray balloon, downloads it on a click on that balloon with the progress bar in
place of the status line, verifies its signature, ends in order, and update.bat runs the new
program, which writes a marker file.

    /usr/bin/python3 tests/integration/program_update_test.py build/volnar

The release is made the way a vendor makes one: volnar-update-sign (built beside the program)
makes the key pair and writes the descriptor. The program runs from a folder whose name a shell
would split and expand, so update.bat's quoting is put to the test by /bin/sh itself.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)

import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import XSession, WaitTimeout, fresh, has_state, name_of  # noqa: E402
from xsession import Checks, find, label_texts, list_items, showing_list, wait_until  # noqa: E402

TITLE = "Volnar"
CHECK = "Проверить обновления"
OFFER_TITLE = "Доступно обновление"
DONE = "Загрузка обновления завершена, радио будет закрыто."
RELEASE = "Volnar-1.6_linux.run"
# The new "program": it proves that it ran, and where.
PROGRAM = b"#!/bin/sh\npwd > ran.marker\n"


@http_server.prefix_route("/files/" + RELEASE)
def slow_release(req, query):
    """The release file in pieces over about two seconds, so that the progress shows."""
    with open(os.path.join(req.server.root, "files", RELEASE), "rb") as f:
        body = f.read()
    req.send_headers_only(200, {"Content-Type": "application/octet-stream",
                                "Content-Length": str(len(body))})
    pieces = 8
    step = (len(body) + pieces - 1) // pieces
    for start in range(0, len(body), step):
        req.wfile.write(body[start:start + step])
        req.wfile.flush()
        time.sleep(0.25)


def publish(tool, server_root):
    """Makes the key pair and signs the release as a vendor would; returns the public key."""
    work = os.path.join(server_root, "vendor")
    os.makedirs(work)
    release = os.path.join(work, RELEASE)
    # Big enough to arrive in several pieces.
    with open(release, "wb") as f:
        f.write(PROGRAM + b"#" + b"x" * 200000 + b"\n")
    keygen = subprocess.run([tool, "keygen"], cwd=work, capture_output=True, check=True)
    key_line = [line for line in keygen.stdout.decode().splitlines()
                if line.startswith("UpdatePublicKey=")][0]
    subprocess.run([tool, "sign", RELEASE, "92", "1.6"], cwd=work, check=True,
                   capture_output=True)
    os.makedirs(os.path.join(server_root, "files", "updates"))
    shutil.copy(release, os.path.join(server_root, "files", RELEASE))
    shutil.copy(os.path.join(work, "Volnar.dat"),
                os.path.join(server_root, "files", "updates", "Volnar.dat"))
    return key_line.split("=", 1)[1]


def balloon_of(program):
    """The showing balloon of the offer, or None."""
    for window in program.windows():
        if has_state(window, xsession.pyatspi.STATE_SHOWING) and any(
                OFFER_TITLE in text for text in label_texts(window)):
            return window
    return None


def progress_bar_of(frame):
    bar = find(fresh(frame), role=xsession.pyatspi.ROLE_PROGRESS_BAR)
    return bar if bar is not None and has_state(bar, xsession.pyatspi.STATE_SHOWING) else None


def run(checks, session, program_path, home):
    program = session.launch(program_path, home=home)
    frame = program.wait_window(TITLE)
    view = wait_until(lambda: showing_list(fresh(frame)), "the station list on screen")
    item = wait_until(lambda: next((i for i in list_items(fresh(view)) if name_of(i) == CHECK),
                                   None), "the command item " + CHECK)
    program.scroll_into_view(item, view)
    program.double_click(fresh(item))

    balloon = wait_until(lambda: balloon_of(program), "the offer's balloon")
    texts = label_texts(balloon)
    checks.check("the balloon offers version 1.6 and says how to start",
                 any("Доступна новая версия 1.6" in t for t in texts)
                 and any("Кликните на это сообщение чтобы начать загрузку." in t for t in texts),
                 f"texts: {texts}")
    checks.equal("the caption names the running build", name_of(fresh(frame)),
                 "Volnar 1.5.3 Build 91")
    checks.check("no descriptor is left in the program folder",
                 not os.path.exists(os.path.join(home, "Update.dat")))

    program.click(balloon)
    wait_until(lambda: progress_bar_of(frame), "the progress bar in the status line's place")
    downloading = "Volnar [Загрузка обновления...]"
    caption = wait_until(lambda: (lambda n: n if n == downloading else None)(
        name_of(fresh(frame))), "the caption to show the download")
    checks.equal("the caption shows the download", caption, downloading)

    box = program.wait_message_box()
    checks.check("the program says it will close", DONE in label_texts(box),
                 f"texts: {label_texts(box)}")
    checks.check("nothing ran before the confirmation",
                 not os.path.exists(os.path.join(home, "ran.marker")))
    program.click(find(box, role=xsession.pyatspi.ROLE_PUSH_BUTTON))
    checks.equal("the program ends in order, with code 0", program.wait_exit(), 0)
    with open(os.path.join(home, "settings.ini"), "rb") as f:
        settings = f.read()
    checks.check("it saved its settings on the way out", b"[Window]" in settings, repr(settings))
    checks.check("HideStations.ini is gone",
                 not os.path.exists(os.path.join(home, "HideStations.ini")))

    marker = os.path.join(home, "ran.marker")
    wait_until(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0,
               "update.bat to run the new program")
    with open(marker) as f:
        checks.equal("the new program ran in the program folder", f.read().strip(),
                     os.path.realpath(home))
    with open(os.path.join(home, "update.bat"), "rb") as f:
        script = f.read()
    checks.check("update.bat changes to the folder, waits for the lock and runs Update.exe",
                 script.startswith(b"cd '") and b"\nflock '" in script
                 and script.endswith(b"Update.exe'\n"), repr(script))


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        return 2
    source = os.path.abspath(argv[1])
    tool = os.path.join(os.path.dirname(source), "volnar-update-sign")
    for needed in (source, tool):
        if not os.access(needed, os.X_OK):
            print(f"no program at {needed}", file=sys.stderr)
            return 2

    checks = Checks()
    root = tempfile.mkdtemp(prefix="volnar-update-")
    server = None
    try:
        server_root = os.path.join(root, "server")
        os.makedirs(server_root)
        key = publish(tool, server_root)
        server, port = http_server.start_server(server_root)

        home = os.path.join(root, "it's my $HOME dir")
        os.makedirs(home)
        program = os.path.join(root, "volnar")
        shutil.copy2(source, program)
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\nShowBalloons=1\r\nCheckUpdates=0\r\n"
                    b"[Server]\r\nUpdateHost=http://127.0.0.1:%d\r\nUpdatePublicKey=%s\r\n"
                    % (port, key.encode()))
        with open(os.path.join(home, "HideStations.ini"), "wb") as f:
            f.write("Русское Радио\r\n".encode())

        with XSession(tray=True) as session:
            try:
                run(checks, session, program, home)
            except Exception as error:  # noqa: BLE001 -- report it as a failure
                checks.failed += 1
                print(f"FAIL {error}", flush=True)
                if not isinstance(error, WaitTimeout):
                    traceback.print_exc()
                for started in session._programs:
                    print(f"--- output of pid {started.pid} ---\n{started.output()}")
    finally:
        if server is not None:
            server.shutdown()
        shutil.rmtree(root, ignore_errors=True)

    return checks.summary()


if __name__ == "__main__":
    os.environ.setdefault("no_proxy", "127.0.0.1")
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""The restore command of the real program: it forgets the hidden stations, ends in order and
starts again with the full station list.

    /usr/bin/python3 tests/integration/hidden_restore_test.py build/volnar

The program runs from a copy in a folder whose name a shell would split and expand (a single
quote, spaces, "$"), with its files in another such folder, so the restart script's quoting is
put to the test by /bin/sh itself. The new instance is not a child of this test (the script
runs detached); this process becomes a subreaper so that it can still wait for it.
"""

import ctypes
import os
import shutil
import signal
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import xsession  # noqa: E402
from xsession import XSession, WaitTimeout, children, fresh, has_state, name_of  # noqa: E402
from xsession import label_texts, list_item_names, list_items, wait_until  # noqa: E402
from xsession import Checks, showing_list  # noqa: E402

TITLE = "Volnar"
RESTORE = "Восстановить удаленные радиостанции"
RESTORED = "Радиостанции успешно восстановлены, программа будет перезапущена."
HIDDEN = "Русское Радио"
RUSSIA_HEADER = "Россия (96)"
PR_SET_CHILD_SUBREAPER = 36


def listed_names(frame):
    """The rows of the station list once it holds its command items."""
    view = wait_until(lambda: showing_list(fresh(frame)), "the station list on screen")
    rows = wait_until(lambda: (lambda r: r if RESTORE in r else None)(
        list_item_names(fresh(view))), "the command items in the station list")
    return view, rows


def lock_holder(runtime_dir):
    """The pid written into the single-instance lock file, or None."""
    try:
        with open(os.path.join(runtime_dir, "volnar-RezApp.lock")) as f:
            return int(f.read().strip() or 0) or None
    except (OSError, ValueError):
        return None


def alive(pid):
    """Whether pid runs (a zombie child of ours is reaped and counts as gone)."""
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return False
    except ChildProcessError:
        pass
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def alerts_of(pid):
    """The texts of the message boxes the process pid shows."""
    desktop = xsession.pyatspi.Registry.getDesktop(0)
    texts = []
    for app in children(desktop):
        if app.get_process_id() == pid:
            app.clear_cache()
            texts += [label_texts(w) for w in children(app)
                      if xsession.role_of(w) == xsession.pyatspi.ROLE_ALERT
                      and has_state(w, xsession.pyatspi.STATE_SHOWING)]
    return texts


def window_of(pid):
    """The showing main window of the process pid on the accessibility bus, or None."""
    desktop = xsession.pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.get_process_id() != pid:
            continue
        app.clear_cache()
        for window in children(app):
            if name_of(window) == TITLE and has_state(window, xsession.pyatspi.STATE_SHOWING):
                return window
    return None


def run(checks, session, program, home):
    old = session.launch(program, home=home)
    frame = old.wait_window(TITLE)
    view, rows = listed_names(frame)
    checks.check(f'"{HIDDEN}" is hidden at the start', HIDDEN not in rows)
    checks.check(f'its group still counts it: "{RUSSIA_HEADER}"', RUSSIA_HEADER in rows)

    item = next(i for i in list_items(view) if name_of(i) == RESTORE)
    old.scroll_into_view(item, view)
    old.double_click(fresh(item))
    box = old.wait_message_box()
    checks.check("the restore command says the stations are back and the program restarts",
                 RESTORED in label_texts(box), f"texts: {label_texts(box)}")
    checks.check("HideStations.ini is gone", not os.path.exists(os.path.join(home, "HideStations.ini")))
    # A click, not a key: the box lies over the main window, and without a window manager
    # the keyboard focus would go to whichever of the two the harness picks.
    old.click(xsession.find(box, role=xsession.pyatspi.ROLE_PUSH_BUTTON))
    checks.equal("the program ends in order, with code 0", old.wait_exit(), 0)
    with open(os.path.join(home, "settings.ini"), "rb") as f:
        settings = f.read()
    checks.check("it saved its settings on the way out", b"[Window]" in settings, repr(settings))

    new_pid = wait_until(lambda: (lambda p: p if p and p != old.pid and alive(p) else None)(
        lock_holder(old.runtime_dir)), "a new instance holding the single-instance lock")
    try:
        new_frame = wait_until(lambda: window_of(new_pid) if alive(new_pid) else None,
                               "the main window of the new instance")
        _, new_rows = listed_names(new_frame)
        checks.check(f'the new instance lists "{HIDDEN}" again', HIDDEN in new_rows)
        checks.equal("it lists one station more than before", len(new_rows), len(rows) + 1)
        checks.check("the new instance deleted repair.bat at its start",
                     not os.path.exists(os.path.join(home, "repair.bat")))
        checks.equal("no message box met the new instance", alerts_of(new_pid), [])
    finally:
        if alive(new_pid):
            os.kill(new_pid, signal.SIGTERM)
        wait_until(lambda: not alive(new_pid), f"the new instance {new_pid} to end")


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        return 2
    source = os.path.abspath(argv[1])
    if not os.access(source, os.X_OK):
        print(f"no program to test at {source}", file=sys.stderr)
        return 2
    # The restarted program is started by a detached script: make it our descendant anyway.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become a subreaper", file=sys.stderr)
        return 2

    checks = Checks()
    root = tempfile.mkdtemp(prefix="volnar-restore-")
    try:
        folder = os.path.join(root, "it's my $HOME dir")
        home = os.path.join(root, "files of $USER's")
        os.makedirs(folder)
        os.makedirs(home)
        program = os.path.join(folder, "volnar")
        shutil.copy2(source, program)
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\n")
        with open(os.path.join(home, "HideStations.ini"), "wb") as f:
            f.write(HIDDEN.encode() + b"\r\n")

        with XSession() as session:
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
        shutil.rmtree(root, ignore_errors=True)

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv))

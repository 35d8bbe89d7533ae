"""A private desktop for end-to-end tests: D-Bus, an X display, a system tray, the accessibility
stack and the program under test, read and driven the way a screen reader and a user would.

    from xsession import XSession, wait_until

    with XSession(tray=True) as s:
        prog = s.launch(volnar_path)
        window = prog.wait_window("Volnar")
        ...
        assert prog.terminate() == 0

Everything started here runs in its own process group and is ended on leaving the `with` block,
whatever happened inside it; temporary folders are removed. Synchronisation is by polling a
visible condition a bounded number of times (`wait_until`), never by sleeping alone.

What the harness offers, besides starting and ending things:
- reading: Program.wait_window / wait_message_box / wait_tooltip, find, find_all, label_texts,
  text_of, value_of, list_items / list_item_names (Table interface), extents, has_state;
- acting: Program.hover, click, double_click, press_keys, scroll_into_view, close_window (the
  window manager's close request), tooltip_of;
- the tray: Program.tray_icon_window, click_tray_icon, tray_tooltip, open_tray_menu, close_menu;
- events: EventRecorder (popup menus show only through object:state-changed:showing);
- XSession.screenshot (PNG of the frame buffer, no image tools needed), XSession.xdotool.
Without a window manager (the default) windows sit where the program puts them, undecorated, and
get the keyboard only when the harness focuses them (press_keys and hover do);
XSession(window_manager=True) starts openbox, which frames, places and focuses them as a desktop
does (frame_geometry reads a window's frame).

Only one XSession may exist per process: the accessibility library binds itself to the first
D-Bus session it sees, so the environment is pointed at our private session before it is loaded.
"""

import ctypes
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zlib

from fixture import Fixture
from process_group import end_group

# Polling: POLL_ATTEMPTS checks spaced by POLL_INTERVAL. The product is generous on purpose: a
# loaded two-core machine may need many seconds to start Qt, GStreamer and the bus daemons.
POLL_INTERVAL = 0.1
POLL_ATTEMPTS = 900
HOVER_ATTEMPTS = 50      # polls a tray hover waits before the program is woken by a click

SESSION_DIR_PREFIX = "volnar-xsession-"
A11Y_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
A11Y_REGISTRY = "/usr/libexec/at-spi2-registryd"

# Filled in by XSession.start(): the accessibility modules can only be imported once the private
# session's environment is in place.
pyatspi = None
Atspi = None
GLib = None


class HarnessError(Exception):
    """The desktop itself could not be set up or torn down (not a fault of the program)."""


class WaitTimeout(AssertionError):
    """A condition the test waited for did not come true."""


def log(*args):
    print("[xsession]", *args, file=sys.stderr, flush=True)


def pump_events():
    """Dispatches pending accessibility events (and keeps libatspi's cache current)."""
    if GLib is None:
        return
    context = GLib.MainContext.default()
    for _ in range(10000):
        if not context.iteration(False):
            break


def wait_until(predicate, what, attempts=POLL_ATTEMPTS, interval=POLL_INTERVAL):
    """Calls predicate until it returns a true value and returns that value.

    Accessibility errors inside predicate (an object that went away between two calls) count as
    "not yet". Raises WaitTimeout naming `what` after `attempts` tries.
    """
    last_error = None
    for attempt in range(attempts):
        pump_events()
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # noqa: BLE001 -- any transient failure means "try again"
            if isinstance(error, (WaitTimeout, HarnessError, KeyboardInterrupt)):
                raise
            last_error = error
        if attempt + 1 < attempts:
            time.sleep(interval)
    detail = f" (last error: {last_error!r})" if last_error else ""
    raise WaitTimeout(f"timed out waiting for {what}{detail}")


def _set_parent_death_signal():
    # Runs in the child between fork and exec: if the test process is killed outright (a CTest
    # timeout), the child is told to end instead of outliving it.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except OSError:
        pass


def _new_private_dir(prefix, parent=None):
    path = tempfile.mkdtemp(prefix=prefix, dir=parent)
    os.chmod(path, 0o700)
    return path


# --- Minimal X11 protocol client -----------------------------------------------------------------
# Only what the harness needs and no X library offers from Python here: who owns a selection
# (the system tray's manager selection).


class _XConnection:
    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
        head = self._read(8)
        status, _, _, _, extra_words = struct.unpack("<BBHHH", head)
        body = self._read(extra_words * 4)
        if status != 1:
            raise HarnessError(f"X connection refused: {body!r}")

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise HarnessError("X server closed the connection")
            data += chunk
        return data

    def _request(self, payload):
        self.sock.sendall(payload)
        while True:
            reply = self._read(32)
            kind = reply[0]
            if kind == 1:
                extra = struct.unpack("<I", reply[4:8])[0]
                return reply + self._read(extra * 4)
            if kind == 0:
                raise HarnessError(f"X error {reply[1]}")
            # An event: not asked for, skip it.

    def intern_atom(self, name):
        raw = name.encode()
        padded = raw + b"\0" * (-len(raw) % 4)
        reply = self._request(struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(raw)) + padded)
        return struct.unpack("<I", reply[8:12])[0]

    def selection_owner(self, atom):
        reply = self._request(struct.pack("<BxHI", 23, 2, atom))
        return struct.unpack("<I", reply[8:12])[0]

    def send_delete_request(self, window):
        """What a window manager sends when the user closes a window (its close button, Alt+F4):
        a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        self.sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        # SendEvent has no reply; a request that has one proves it was taken (or reports its error).
        self.intern_atom("WM_PROTOCOLS")

    def close(self):
        self.sock.close()


# --- XWD (the Xvfb frame buffer file) to PNG ------------------------------------------------------


def _xwd_to_png(xwd_path, png_path):
    with open(xwd_path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask, green_mask, blue_mask,
     _bits_per_rgb, _colormap_entries, ncolors, _ww, _wh, _wx, _wy, _bw) = header
    if bits_per_pixel != 32 or depth not in (24, 32):
        raise HarnessError(f"unsupported frame buffer format: depth {depth}, {bits_per_pixel} bpp")
    offset = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        for (pixel,) in struct.iter_unpack(fmt, line):
            rows += bytes(((pixel >> rs) & 0xFF, (pixel >> gs) & 0xFF, (pixel >> bs) & 0xFF))

    def chunk(tag, body):
        return (struct.pack(">I", len(body)) + tag + body
                + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(rows), 6))
           + chunk(b"IEND", b""))
    with open(png_path, "wb") as f:
        f.write(png)


# --- Accessible object helpers --------------------------------------------------------------------


def name_of(acc):
    return acc.get_name() or ""


def role_of(acc):
    return acc.get_role()


def children(acc):
    count = acc.get_child_count()
    result = []
    for i in range(count):
        child = acc.get_child_at_index(i)
        if child is not None:
            result.append(child)
    return result


def has_state(acc, state):
    return acc.get_state_set().contains(state)


def fresh(acc):
    """acc with libatspi's cached names, states and children of it and its descendants dropped,
    so that the next reads ask the program. Use it in polling predicates."""
    acc.clear_cache()
    return acc


def find_all(root, role=None, name=None, predicate=None, max_depth=12, skip_roles=()):
    """Descendants of root (root excluded), depth first in child order, matching every filter
    given. `name` matches the accessible name exactly. Children of `skip_roles` are not entered
    (use it to keep big lists from being walked)."""
    found = []

    def visit(acc, depth):
        for child in children(acc):
            r = role_of(child)
            if ((role is None or r == role) and (name is None or name_of(child) == name)
                    and (predicate is None or predicate(child))):
                found.append(child)
            if depth < max_depth and r not in skip_roles:
                visit(child, depth + 1)

    visit(root, 1)
    return found


def find(root, **filters):
    """The first descendant matching the filters of find_all, or None."""
    matches = find_all(root, **filters)
    return matches[0] if matches else None


def wait_find(root, what=None, attempts=POLL_ATTEMPTS, **filters):
    """Polls until a descendant matches; returns it."""
    description = what or f"an accessible matching {filters}"
    return wait_until(lambda: find(root, **filters), description, attempts=attempts)


def label_texts(root):
    """The texts of all labels under root (a label's accessible name is its text)."""
    return [name_of(acc) for acc in find_all(root, role=pyatspi.ROLE_LABEL,
                                             skip_roles=(pyatspi.ROLE_LIST,
                                                         pyatspi.ROLE_TABLE,
                                                         pyatspi.ROLE_TREE_TABLE))]


def text_of(acc):
    """An object's text through the Text interface when it has one, else its name."""
    try:
        text = acc.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return name_of(acc)


def value_of(acc):
    """The current value of a slider, scroll bar or progress bar (Value interface)."""
    return acc.queryValue().currentValue


def wait_hidden(acc, what=None, attempts=POLL_ATTEMPTS):
    """Polls until acc (a window, a menu) is no longer showing, or gone."""

    def hidden():
        try:
            return not has_state(fresh(acc), pyatspi.STATE_SHOWING)
        except Exception:  # noqa: BLE001 -- an object that went away is not showing
            return True

    wait_until(hidden, what or f"{name_of(acc)!r} to hide", attempts=attempts)


def list_items(list_acc):
    """The items of a list (or table, tree) in row order, as accessibles.

    Through the Table interface when the object has one (one call per row, no walk of the
    whole subtree), otherwise its children.
    """
    try:
        table = list_acc.queryTable()
    except NotImplementedError:
        table = None
    if table is not None:
        rows = table.nRows
        items = []
        for row in range(rows):
            cell = table.getAccessibleAt(row, 0)
            if cell is not None:
                items.append(cell)
        return items
    return children(list_acc)


def list_item_names(list_acc):
    return [name_of(item) for item in list_items(list_acc)]


def extents(acc):
    """(x, y, width, height) of acc on the screen."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(acc):
    x, y, w, h = extents(acc)
    if w <= 0 or h <= 0:
        raise WaitTimeout(f"{name_of(acc)!r} has no area on screen: {(x, y, w, h)}")
    return x + w // 2, y + h // 2


class Checks:
    """Counts and prints the outcome of each check; a test ends with summary()."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {what}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL {what}" + (f"\n     {detail}" if detail else ""), flush=True)
        return ok

    def equal(self, what, actual, expected):
        return self.check(what, actual == expected, f"expected {expected!r}\n     got      {actual!r}")

    def error(self, what, error):
        self.failed += 1
        print(f"FAIL {what}: {error}", flush=True)
        if not isinstance(error, WaitTimeout):
            traceback.print_exc()

    def summary(self):
        """Prints the counts; the test's exit code."""
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 1 if self.failed else 0


def write_program_folder(root, settings):
    """A fresh program folder under `root` whose settings.ini holds `settings` (INI text with the
    program's "\r\n" line ends). Returns its path, for XSession.launch(home=...)."""
    home = tempfile.mkdtemp(prefix="home-", dir=root)
    with open(os.path.join(home, "settings.ini"), "wb") as f:
        f.write(settings.encode("utf-8"))
    return home


def history_titles(home):
    """The song titles in the program folder's History.dat, oldest first."""
    try:
        with open(os.path.join(home, "History.dat"), "rb") as f:
            lines = f.read().decode("utf-8").splitlines()
    except FileNotFoundError:
        return []
    return [line.split("\t")[2] for line in lines if line.count("\t") == 2]


def run_test(main):
    """The entry of a test script called with the program's path: main(volnar) gives the exit
    code; an exception it lets through fails the test with its trace."""
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} path/to/volnar")
    try:
        sys.exit(main(os.path.abspath(sys.argv[1])))
    except Exception:  # noqa: BLE001
        traceback.print_exc()
        sys.exit(1)


def showing_list(frame):
    """The station list: the one list control of the window that is on screen, or None."""
    lists = [acc for acc in find_all(frame, role=pyatspi.ROLE_LIST, skip_roles=(pyatspi.ROLE_LIST,))
             if has_state(acc, pyatspi.STATE_SHOWING)]
    return lists[0] if len(lists) == 1 else None


class EventRecorder:
    """Records accessibility events of the given types, for example
    "object:state-changed:showing" (how popup menus become visible to a screen reader).

        with EventRecorder("object:state-changed:showing") as events:
            ... open the menu ...
            menu = events.wait_for(lambda e: e.source.get_role() == pyatspi.ROLE_MENU and e.detail1)
    """

    def __init__(self, *event_types):
        self.event_types = event_types
        self.events = []

    def _on_event(self, event):
        self.events.append(event)

    def __enter__(self):
        pyatspi.Registry.registerEventListener(self._on_event, *self.event_types)
        pump_events()
        return self

    def __exit__(self, *exc):
        pyatspi.Registry.deregisterEventListener(self._on_event, *self.event_types)
        return False

    def clear(self):
        self.events.clear()

    def wait_for(self, predicate, what="an accessibility event", attempts=POLL_ATTEMPTS):
        """Polls until a recorded event satisfies predicate; returns that event."""

        def match():
            for event in self.events:
                try:
                    if predicate(event):
                        return event
                except Exception:  # noqa: BLE001 -- a source that went away does not match
                    continue
            return None

        return wait_until(match, what, attempts=attempts)


# --- The session ----------------------------------------------------------------------------------


class _Child:
    """One started process with its own process group and output file."""

    def __init__(self, name, argv, env, log_dir, pass_fds=(), stdout=None):
        self.name = name
        self.argv = argv
        self.log_path = os.path.join(log_dir, f"{name}.log")
        self._log = open(self.log_path, "ab")
        self.popen = subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else self._log, stderr=self._log,
            pass_fds=pass_fds, start_new_session=True, preexec_fn=_set_parent_death_signal)
        self.pid = self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def stop(self, sig=signal.SIGTERM, attempts=100):
        """Signals the whole process group, escalates to SIGKILL, reaps. Returns the exit code."""
        code = end_group(self.popen, sig, timeout=attempts * POLL_INTERVAL)
        self._log.close()
        return code

    def output(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""


class Program:
    """The program under test, started by XSession.launch()."""

    def __init__(self, session, child, home, runtime_dir):
        self.session = session
        self._child = child
        self.pid = child.pid
        self.home = home
        self.runtime_dir = runtime_dir
        self._app = None
        self.exit_code = None

    # Process.

    def running(self):
        return self._child.running()

    def wait_exit(self, attempts=POLL_ATTEMPTS):
        """Waits for the process to end by itself; returns its exit code (negative: signal)."""
        wait_until(lambda: not self.running(), f"process {self.pid} to exit", attempts=attempts)
        self.exit_code = self._child.popen.wait()
        return self.exit_code

    def terminate(self, attempts=POLL_ATTEMPTS):
        """Sends SIGTERM to the program alone and waits for its exit code."""
        if self.running():
            os.kill(self.pid, signal.SIGTERM)
        return self.wait_exit(attempts=attempts)

    def stop(self):
        """Ends the program and anything it started, whatever its state (for teardown)."""
        code = self._child.stop()
        if self.exit_code is None:
            self.exit_code = code
        return code

    def output(self):
        """What the program wrote to stdout and stderr so far."""
        return self._child.output()

    # Accessibility.

    def app(self, attempts=POLL_ATTEMPTS):
        """The program's application object on the accessibility desktop."""
        if self._app is not None:
            return self._app

        def lookup():
            if not self.running():
                raise WaitTimeout(f"process {self.pid} ended (code {self._child.popen.poll()}) "
                                  f"before it appeared on the accessibility bus:\n{self.output()}")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                if app.get_process_id() == self.pid:
                    return app
            return None

        self._app = wait_until(lookup, f"process {self.pid} on the accessibility bus",
                               attempts=attempts)
        return self._app

    def windows(self):
        """The program's top-level windows now on the accessibility bus."""
        app = self.app()
        app.clear_cache()
        return children(app)

    def wait_window(self, title=None, roles=None, attempts=POLL_ATTEMPTS):
        """Polls for a showing top-level window of the program with the given title (exactly)
        and one of the given roles (any when None); returns it.

        A window's role says what kind of widget Qt made it (a QMainWindow is a frame, a QDialog
        a dialog, a QMessageBox an alert, a plain QWidget a filler); its title is its name.
        """

        def lookup():
            if not self.running():
                raise WaitTimeout(f"process {self.pid} ended (code {self._child.popen.poll()}) "
                                  f"while waiting for a window:\n{self.output()}")
            for window in self.windows():
                if ((roles is None or role_of(window) in roles)
                        and (title is None or name_of(window) == title)
                        and has_state(window, pyatspi.STATE_SHOWING)):
                    return window
            return None

        return wait_until(lookup, f"a showing window titled {title!r} of process {self.pid}",
                          attempts=attempts)

    def wait_message_box(self, attempts=POLL_ATTEMPTS):
        """Polls for a showing message box or dialog of the program; returns it."""
        return self.wait_window(roles=(pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG),
                                attempts=attempts)

    def shown_tooltip(self):
        """The text of the program's tooltip window that shows now, or None."""
        for window in self.windows():
            if role_of(window) == pyatspi.ROLE_TOOL_TIP and has_state(window,
                                                                      pyatspi.STATE_SHOWING):
                return name_of(window) or text_of(window)
        return None

    def wait_tooltip(self, attempts=POLL_ATTEMPTS):
        """Polls for a showing tooltip window of the program; returns its text."""
        return wait_until(self.shown_tooltip, f"a tooltip of process {self.pid}",
                          attempts=attempts)

    # X windows and input. There is no window manager: a window gets the keyboard focus only
    # when given it, and Qt shows tooltips and takes keys only in the focused (active) window.

    def x_windows(self, only_visible=True, top_level_only=False):
        """The X window ids of the program's windows (found by _NET_WM_PID)."""
        args = ["search"]
        if only_visible:
            args.append("--onlyvisible")
        if top_level_only:
            args += ["--maxdepth", "1"]
        args += ["--pid", str(self.pid)]
        result = self.session.xdotool(*args, check=False)
        return [int(w) for w in result.split()]

    def x_window_of(self, acc):
        """The program's top-level X window that holds the accessible's centre."""
        x, y = centre(acc)

        def lookup():
            for window in self.x_windows(top_level_only=True):
                wx, wy, ww, wh = self.session.x_geometry(window)
                if wx <= x < wx + ww and wy <= y < wy + wh:
                    return window
            return None

        return wait_until(lookup, f"the X window holding {name_of(acc)!r}")

    def focus(self, acc):
        """Gives the keyboard focus to the window that holds acc (the window manager's job)."""
        window = self.x_window_of(acc)
        self.session.xdotool("windowfocus", "--sync", str(window))
        return window

    def close_window(self, acc):
        """Closes the window holding acc the way the title bar's close button does."""
        self.session.request_close(self.x_window_of(acc))

    def press_keys(self, acc, *keys):
        """Focuses the window holding acc and types keys (xdotool names: Return, ctrl+F12)."""
        self.focus(acc)
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def hover(self, acc):
        """Moves the pointer onto the centre of acc, in its focused window."""
        self.focus(acc)
        x, y = centre(acc)
        # From outside first, so the widget sees the pointer enter even when it was there.
        self.session.move_pointer(max(x - 40, 0), max(y - 40, 0))
        self.session.move_pointer(x, y)

    def tooltip_of(self, acc, attempts=POLL_ATTEMPTS):
        """Hovers acc and returns the tooltip text it shows."""
        self.hover(acc)
        return self.wait_tooltip(attempts=attempts)

    def scroll_into_view(self, item, view, attempts=400):
        """Turns the mouse wheel over view (a list) until item lies wholly inside it.

        Qt answers no scroll request over AT-SPI; a user scrolls with the wheel, so does this.
        """

        def distance():
            """Pixels the item must move: positive when it lies below the view."""
            _, iy, _, ih = extents(fresh(item))
            _, vy, _, vh = extents(view)
            if iy < vy:
                return iy - vy
            if iy + ih > vy + vh:
                return iy + ih - (vy + vh)
            return 0

        x, y = centre(view)
        self.focus(view)
        self.session.move_pointer(x, y)
        step = None  # pixels per wheel turn, learnt from the first turn
        for _ in range(attempts):
            missing = distance()
            if missing == 0:
                return item
            turns = 1 if not step else max(1, min(20, abs(missing) // step))
            before = extents(item)[1]
            self.session.xdotool("click", "--repeat", str(turns), "--delay", "20",
                                 "5" if missing > 0 else "4")
            # Each batch of turns is waited for, so a slow program does not fall behind.
            moved = wait_until(lambda: extents(fresh(item))[1] != before or distance() == 0,
                               f"the list to scroll toward {name_of(item)!r}", attempts=50)
            if moved and step is None:
                step = abs(extents(item)[1] - before) or None
        raise WaitTimeout(f"{name_of(item)!r} did not scroll into view")

    def click(self, acc, button=1, count=1):
        """Clicks (count 2: double-clicks) acc at the centre of its screen extents."""
        self.hover(acc)
        self.session.xdotool("click", "--repeat", str(count), "--delay", "60", str(button))

    def double_click(self, acc):
        self.click(acc, count=2)

    # System tray (needs XSession(tray=True)).

    def tray_icon_window(self, attempts=POLL_ATTEMPTS):
        """The X window of the program's tray icon: its window docked inside the tray."""

        def lookup():
            top = set(self.x_windows(top_level_only=True))
            docked = [w for w in self.x_windows() if w not in top]
            return docked[0] if docked else None

        return wait_until(lookup, f"a tray icon of process {self.pid}", attempts=attempts)

    def tray_icon_centre(self):
        x, y, w, h = self.session.x_geometry(self.tray_icon_window())
        return x + w // 2, y + h // 2

    def click_tray_icon(self, button=1, count=1):
        x, y = self.tray_icon_centre()
        self.session.move_pointer(x, y)
        self.session.xdotool("click", "--repeat", str(count), "--delay", "60", str(button))

    def tray_tooltip(self, attempts=POLL_ATTEMPTS):
        """Hovers the tray icon and returns the tooltip it shows.

        After the tray menu has been used, Qt now and then shows no tooltip at all, for any of
        the program's widgets, until a mouse button goes down and up in one of its windows. So
        when a hover shows none within HOVER_ATTEMPTS polls, the main window's bare corner is
        clicked once and the icon hovered again.
        """
        x, y = self.tray_icon_centre()

        def hover(polls):
            # Away until the last hover's tooltip is gone: Qt keeps a tooltip that is shown when
            # the pointer comes back soon, and it would be read with the text it had then.
            self.session.move_pointer(x, y + 60)
            try:
                wait_until(lambda: self.shown_tooltip() is None, "the last tooltip to hide")
            except WaitTimeout:
                pass  # one that stays is read again below, as before
            self.session.move_pointer(x, y)
            return self.wait_tooltip(attempts=polls)

        if attempts <= HOVER_ATTEMPTS:
            return hover(attempts)
        try:
            return hover(HOVER_ATTEMPTS)
        except WaitTimeout:
            pass
        frame = next((w for w in self.windows() if role_of(w) == pyatspi.ROLE_FRAME
                      and has_state(w, pyatspi.STATE_SHOWING)), None)
        if frame is not None:
            log("no tooltip came on a tray hover: the main window is clicked once")
            fx, fy, _, _ = extents(frame)
            self.session.move_pointer(fx + 2, fy + 2)
            self.session.xdotool("click", "1")
        return hover(attempts - HOVER_ATTEMPTS)

    def open_tray_menu(self, attempts=POLL_ATTEMPTS):
        """Right-clicks the tray icon and returns the popup menu that shows.

        A popup menu is not among the application's windows: it is seen only through its
        "showing" event while it is open. Close it with close_menu().
        """
        with EventRecorder("object:state-changed:showing") as events:
            self.click_tray_icon(button=3)
            event = events.wait_for(
                lambda e: e.detail1 == 1 and role_of(e.source) == pyatspi.ROLE_POPUP_MENU
                and e.source.get_application().get_process_id() == self.pid,
                "the tray menu to show", attempts=attempts)
        return event.source

    def close_menu(self, menu, attempts=POLL_ATTEMPTS):
        """Closes an open popup menu with Escape (the menu holds the keyboard grab)."""
        self.session.xdotool("key", "Escape")
        wait_hidden(menu, "the menu to close", attempts=attempts)


class XSession(Fixture):
    """A private D-Bus session, an Xvfb display, optionally trayer, and the accessibility bus."""

    _instance_started = False

    def __init__(self, tray=False, screen="1280x1024x24", window_manager=False):
        self.tray = tray
        self.window_manager = window_manager
        self.screen = screen
        self._children = []
        self._programs = []
        self._temp_dirs = []
        self.display = None
        self.display_number = None
        self.env = None
        self._old_sigterm = None

    # Life cycle.

    def start(self):
        if XSession._instance_started:
            raise HarnessError("one XSession per process: the accessibility library keeps its bus")
        XSession._instance_started = True
        if _in_main_thread():
            self._old_sigterm = signal.signal(signal.SIGTERM, _raise_system_exit)

        _remove_abandoned_sessions()
        self.root = self._temp_dir(SESSION_DIR_PREFIX)
        with open(os.path.join(self.root, "owner.pid"), "w") as f:
            f.write(str(os.getpid()))
        self.log_dir = os.path.join(self.root, "logs")
        os.mkdir(self.log_dir)
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                            "AT_SPI_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER",
                            "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                            "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "NO_AT_BRIDGE",
                            "GTK_MODULES", "QT_ACCESSIBILITY")}
        env["XDG_RUNTIME_DIR"] = runtime
        env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.root, "data")
        env.setdefault("LANG", "C.UTF-8")
        self.env = env

        self._start_dbus()
        self._start_xvfb()
        if self.window_manager:
            self._start_window_manager()
        if self.tray:
            self._start_trayer()
        self._start_accessibility()
        log(f"session ready: display {self.display}, tray {'on' if self.tray else 'off'}")

    def close(self):
        """Ends every program and helper (last started first) and removes the temporary folders."""
        for program in reversed(self._programs):
            try:
                program.stop()
            except Exception as error:  # noqa: BLE001 -- keep tearing down
                log(f"stopping program {program.pid}: {error!r}")
        self._programs.clear()
        for child in reversed(self._children):
            try:
                child.stop()
            except Exception as error:  # noqa: BLE001
                log(f"stopping {child.name}: {error!r}")
        self._children.clear()
        for path in reversed(self._temp_dirs):
            shutil.rmtree(path, ignore_errors=True)
        self._temp_dirs.clear()
        if self._old_sigterm is not None:
            signal.signal(signal.SIGTERM, self._old_sigterm)
            self._old_sigterm = None

    def _temp_dir(self, prefix, parent=None):
        path = _new_private_dir(prefix, parent)
        if parent is None:
            self._temp_dirs.append(path)
        return path

    def _spawn(self, name, argv, env=None, pass_fds=(), stdout=None):
        child = _Child(name, argv, env if env is not None else self.env, self.log_dir,
                       pass_fds=pass_fds, stdout=stdout)
        self._children.append(child)
        return child

    def _dump_logs(self):
        for child in self._children:
            text = child.output().strip()
            if text:
                log(f"--- {child.name} ---\n{text}")

    # D-Bus.

    def _start_dbus(self):
        read_end, write_end = os.pipe()
        try:
            child = self._spawn("dbus-daemon",
                                ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 f"--print-address={write_end}"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            address = _read_line(read_end, "the session bus address", child).strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        for key in ("AT_SPI_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
            os.environ.pop(key, None)

    def _bus_call(self, address, name, path, interface, method, args=None, reply_type=None):
        from gi.repository import Gio

        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        try:
            reply = connection.call_sync(name, path, interface, method, args,
                                         reply_type, Gio.DBusCallFlags.NONE, 30000, None)
            return reply.unpack()
        finally:
            connection.close_sync(None)

    def _name_has_owner(self, address, bus_name):
        from gi.repository import GLib as _GLib

        return self._bus_call(address, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              _GLib.Variant("(s)", (bus_name,)), _GLib.VariantType("(b)"))[0]

    # X.

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        fbdir = self._temp_dir("fb-", self.root)
        try:
            child = self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end),
                                         "-screen", "0", self.screen, "-nolisten", "tcp",
                                         "-noreset", "-fbdir", fbdir],
                                pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = _read_line(read_end, "Xvfb's display number", child).strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display_number = int(number)
        self.display = f":{self.display_number}"
        self.framebuffer = os.path.join(fbdir, "Xvfb_screen0")
        self.env["DISPLAY"] = self.display
        os.environ["DISPLAY"] = self.display

    def selection_owner(self, selection):
        connection = _XConnection(self.display_number)
        try:
            return connection.selection_owner(connection.intern_atom(selection))
        finally:
            connection.close()

    def request_close(self, window):
        """Asks a top-level X window to close, as a window manager does for its close button."""
        connection = _XConnection(self.display_number)
        try:
            connection.send_delete_request(window)
        finally:
            connection.close()

    def tray_available(self):
        """Whether a system tray manager owns the tray selection of screen 0."""
        return self.selection_owner("_NET_SYSTEM_TRAY_S0") != 0

    def _start_window_manager(self):
        config = os.path.join(self.root, "openbox-config")
        os.mkdir(config)
        child = self._spawn("openbox", ["openbox", "--sm-disable",
                                        "--config-file", "/etc/xdg/openbox/rc.xml"],
                            env=dict(self.env, XDG_CONFIG_HOME=config))

        def ready():
            if not child.running():
                self._dump_logs()
                raise HarnessError("openbox ended at start")
            return self.selection_owner("WM_S0") != 0

        wait_until(ready, "openbox to own the window manager selection")

    def frame_geometry(self, window):
        """(x, y, width, height) of a client X window's frame on the screen: its geometry grown
        by the _NET_FRAME_EXTENTS the window manager sets on it."""
        x, y, width, height = self.x_geometry(window)
        result = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"],
                                env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, check=True)
        _, _, value = result.stdout.partition(" = ")
        if not value.strip():
            raise WaitTimeout(f"window {window} has no frame extents yet")
        left, right, top, bottom = (int(v) for v in value.split(","))
        return x - left, y - top, width + left + right, height + top + bottom

    def _start_trayer(self):
        child = self._spawn("trayer", ["trayer", "--edge", "top", "--align", "right",
                                       "--widthtype", "request", "--height", "24",
                                       "--expand", "true", "--SetDockType", "true",
                                       "--transparent", "false", "--tint", "0xc0c0c0"])

        def ready():
            if not child.running():
                self._dump_logs()
                raise HarnessError("trayer ended at start")
            return self.tray_available()

        wait_until(ready, "trayer to own the system tray selection")

    def x_geometry(self, window):
        """(x, y, width, height) of an X window on the screen."""
        fields = {}
        for line in self.xdotool("getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            fields[key] = value
        return (int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"]))

    def pointer(self):
        """Where the pointer is: (x, y)."""
        fields = dict(line.partition("=")[::2]
                      for line in self.xdotool("getmouselocation", "--shell").splitlines())
        return int(fields["X"]), int(fields["Y"])

    def move_pointer(self, x, y):
        """Moves the pointer and waits until the server has it there. (xdotool's own wait
        never ends when the pointer is there already.)"""
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def xdotool(self, *args, check=True):
        """Runs xdotool on the session's display; returns its standard output."""
        result = subprocess.run(["xdotool", *args], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)} failed ({result.returncode}): "
                                 f"{result.stderr.strip()}")
        return result.stdout

    # Accessibility bus.

    def _start_accessibility(self):
        launcher = self._spawn("at-spi-bus-launcher", [A11Y_BUS_LAUNCHER, "--launch-immediately"])
        session = self.env["DBUS_SESSION_BUS_ADDRESS"]

        def bus_up():
            if not launcher.running():
                self._dump_logs()
                raise HarnessError("at-spi-bus-launcher ended at start")
            return self._name_has_owner(session, "org.a11y.Bus")

        wait_until(bus_up, "org.a11y.Bus on the session bus")

        def a11y_address():
            return self._bus_call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                  "GetAddress", None, None)[0]

        self.a11y_address = wait_until(a11y_address, "the accessibility bus address")
        registry = self._spawn("at-spi2-registryd", [A11Y_REGISTRY])

        def registry_up():
            if self._name_has_owner(self.a11y_address, "org.a11y.atspi.Registry"):
                return True
            if not registry.running():
                self._dump_logs()
                raise HarnessError("at-spi2-registryd ended at start")
            return False

        wait_until(registry_up, "org.a11y.atspi.Registry on the accessibility bus")

        # Only now may the accessibility library load: it connects to the bus named by the
        # environment we just set.
        global pyatspi, Atspi, GLib
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as _Atspi, GLib as _GLib
        import pyatspi as _pyatspi

        pyatspi, Atspi, GLib = _pyatspi, _Atspi, _GLib

    # Programs.

    def launch(self, argv, home=None, runtime_dir=None, env=None, name="volnar"):
        """Starts the program under test; argv is a path or a list.

        home (VOLNAR_HOME) and runtime_dir (XDG_RUNTIME_DIR, mode 0700) are fresh temporary
        folders unless given: pass another Program's to share them (a second instance).
        """
        argv = [argv] if isinstance(argv, str) else list(argv)
        if home is None:
            home = self._temp_dir("home-", self.root)
        if runtime_dir is None:
            runtime_dir = self._temp_dir("run-", self.root)
        child_env = dict(self.env)
        child_env.update({
            "VOLNAR_HOME": home,
            "XDG_RUNTIME_DIR": runtime_dir,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "VOLNAR_GST_AUDIOSINK": "fakesink sync=true",
            "SDL_AUDIODRIVER": "dummy",
            # No test reaches the real station directory; a test that wants one names its own.
            "VOLNAR_DIRECTORY_HOST": "",
        })
        if env:
            child_env.update(env)
        index = len(self._programs) + 1
        child = _Child(f"{name}-{index}", argv, child_env, self.log_dir)
        program = Program(self, child, home, runtime_dir)
        self._programs.append(program)
        return program

    # Pictures.

    def screenshot(self, png_path):
        """Writes the whole screen to png_path. Returns False (and says why) when it cannot."""
        try:
            _xwd_to_png(self.framebuffer, png_path)
            return True
        except (OSError, HarnessError, struct.error) as error:
            log(f"screenshot failed: {error!r}")
            return False


def _in_main_thread():
    return threading.current_thread() is threading.main_thread()


def _raise_system_exit(signum, _frame):
    raise SystemExit(128 + signum)


def _remove_abandoned_sessions():
    """Removes the folders of sessions whose test process was killed outright (its children
    end with it, but nothing is left to remove its folder)."""
    base = tempfile.gettempdir()
    for entry in os.listdir(base):
        path = os.path.join(base, entry)
        if not entry.startswith(SESSION_DIR_PREFIX) or not os.path.isdir(path):
            continue
        try:
            with open(os.path.join(path, "owner.pid")) as f:
                owner = int(f.read().strip())
            if os.stat(path).st_uid != os.getuid():
                continue
            os.kill(owner, 0)
        except ProcessLookupError:
            shutil.rmtree(path, ignore_errors=True)
        except (OSError, ValueError):
            continue


def _read_line(fd, what, child, attempts=POLL_ATTEMPTS):
    """Reads one line from a pipe a child writes to, polling its liveness meanwhile."""
    data = b""
    for _ in range(attempts):
        ready, _, _ = select.select([fd], [], [], POLL_INTERVAL)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
            if b"\n" in data:
                return data.split(b"\n", 1)[0].decode()
        elif not child.running():
            break
    raise HarnessError(f"no {what} from {child.name}: {child.output().strip()}")

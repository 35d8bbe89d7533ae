#!/usr/bin/python3
"""From launch to the main window on screen: ours with its 175 built-in stations, Goodvibes (a GTK
radio player Debian packages) and a bare Qt window, in alternating rounds on one Xvfb display
under one D-Bus session, so that all three meet the same machine at the same moment.

    bench/startup_vs_goodvibes.py BUILD_DIR [ROUNDS [OTHER_VOLNAR]]

A start is timed from just before the program is executed to the X server's MapNotify of its
first ordinary (not override-redirect) top-level window, read from the server's own events on
the root window; the program is then ended and waited for before the next start. Each program
keeps its folders across its rounds, as a listener's second start has them. Prints the medians
(ROUNDS, default 15) and the ratios to Goodvibes (aim for ours: at most 0.4). OTHER_VOLNAR, an
executable of another build of ours (an earlier commit), joins the rounds as "Volnar before".

With VOLNAR_STARTUP_TIMES set in our program's environment (as here) it reports the steps of its
start on its standard error; their medians, from the same launch moment, are printed too.
Without Goodvibes installed it says so and measures the others alone.
"""

import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from bench_processes import end_group, start_xvfb

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
GOODVIBES = "/usr/bin/goodvibes"


class MapWatch:
    """An X connection that hears of every window mapped on the root window."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
        status, _, _, _, words = struct.unpack("<BBHHH", self._read(8))
        setup = self._read(words * 4)
        if status != 1:
            raise RuntimeError(f"X connection refused: {setup!r}")
        vendor_length, = struct.unpack("<H", setup[16:18])
        formats = setup[21]
        screen = 32 + vendor_length + (-vendor_length % 4) + 8 * formats
        root, = struct.unpack("<I", setup[screen:screen + 4])
        # ChangeWindowAttributes(root, event-mask = SubstructureNotify).
        self.sock.sendall(struct.pack("<BxHIII", 2, 4, root, 1 << 11, SUBSTRUCTURE_NOTIFY_MASK))

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            data += chunk
        return data

    def drain(self):
        """Forgets what was mapped before now."""
        self.sock.setblocking(False)
        try:
            while self.sock.recv(65536):
                pass
        except BlockingIOError:
            pass
        finally:
            self.sock.setblocking(True)

    def wait_map(self, deadline):
        """The monotonic time at which an ordinary top-level window was mapped."""
        while True:
            self.sock.settimeout(max(deadline - time.monotonic(), 0.001))
            event = self._read(32)
            kind = event[0] & 0x7F
            if kind == 0:
                raise RuntimeError(f"X error {event[1]}")
            if kind == MAP_NOTIFY and not event[12]:
                return time.monotonic()
            if kind == 1:  # a reply of ours (none expected): skip its body
                self._read(struct.unpack("<I", event[4:8])[0] * 4)


class Program:
    def __init__(self, label, argv, env):
        self.label, self.argv, self.env = label, argv, env
        self.times = []
        self.steps = {}

    def start_once(self, watch):
        watch.drain()
        log = tempfile.TemporaryFile()
        launched = time.monotonic()
        popen = subprocess.Popen(self.argv, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=log, start_new_session=True)
        try:
            mapped = watch.wait_map(launched + 60)
        finally:
            end_group(popen)
        self.times.append((mapped - launched) * 1000)
        log.seek(0)
        for line in log.read().decode("utf-8", "replace").splitlines():
            # "startup-time: STEP MONOTONIC_MS", the same clock as ours here.
            if line.startswith("startup-time: "):
                _, step, at = line.split()
                self.steps.setdefault(step, []).append(float(at) - launched * 1000)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if "VOLNAR_BENCH_BUS" not in os.environ:
        # One session bus for every start: none of them pays for a bus of its own.
        os.environ["VOLNAR_BENCH_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + argv)
    build = os.path.abspath(argv[1])
    rounds = int(argv[2]) if len(argv) > 2 else 15
    root = tempfile.mkdtemp(prefix="volnar-startup-")
    xvfb, display = start_xvfb()
    try:
        base = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
        for name in ("QT_SCALE_FACTOR", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            base.pop(name, None)

        def folder(name, mode=0o755):
            path = os.path.join(root, name)
            os.makedirs(path, mode=mode)
            return path

        home = folder("volnar-home")
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(b"[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\n")
        ours = Program("Volnar (175 stations)", [os.path.join(build, "volnar")],
                       dict(base, VOLNAR_HOME=home, XDG_RUNTIME_DIR=folder("volnar-run", 0o700),
                            VOLNAR_DIRECTORY_HOST="", VOLNAR_STARTUP_TIMES="1"))
        bare = Program("bare Qt window",
                       [os.path.join(build, "bench", "bare_window_driver")],
                       dict(base, XDG_RUNTIME_DIR=folder("bare-run", 0o700)))
        programs = [ours, bare]
        if len(argv) > 3:
            before_home = folder("before-home")
            shutil.copy(os.path.join(home, "settings.ini"), before_home)
            programs.append(Program("Volnar before", [os.path.abspath(argv[3])],
                                    dict(base, VOLNAR_HOME=before_home, VOLNAR_DIRECTORY_HOST="",
                                         XDG_RUNTIME_DIR=folder("before-run", 0o700))))
        goodvibes = None
        if shutil.which(GOODVIBES):
            goodvibes = Program("Goodvibes 0.7.6", [GOODVIBES],
                                dict(base, XDG_CONFIG_HOME=folder("gv-config"),
                                     XDG_DATA_HOME=folder("gv-data"),
                                     XDG_CACHE_HOME=folder("gv-cache"),
                                     XDG_RUNTIME_DIR=folder("gv-run", 0o700)))
            programs.insert(1, goodvibes)
        else:
            print(f"{GOODVIBES} is not installed: ours and the bare window only")

        watch = MapWatch(display)
        # A first start of each, not counted: the libraries come into the page cache.
        for program in programs:
            program.start_once(watch)
            program.times.clear()
            program.steps.clear()
        for _ in range(rounds):
            for program in programs:
                program.start_once(watch)

        print(f"\nFrom launch to the main window mapped, medians of {rounds} alternating rounds")
        medians = {p.label: statistics.median(p.times) for p in programs}
        for program in programs:
            spread = f"{min(program.times):.0f}..{max(program.times):.0f}"
            print(f"  {program.label:<24} {medians[program.label]:7.1f} ms   ({spread})")
        if goodvibes is not None:
            for program in programs:
                if program is goodvibes:
                    continue
                ratio = medians[program.label] / medians[goodvibes.label]
                aim = "   (aim: at most 0.4)" if program is ours else ""
                print(f"  {program.label} / Goodvibes: {ratio:.2f}{aim}")
        if ours.steps:
            print("\nOur start's steps, median milliseconds after the launch")
            for step, times in sorted(ours.steps.items(), key=lambda kv: statistics.median(kv[1])):
                print(f"  {step:<28} {statistics.median(times):7.1f}")
        return 0
    finally:
        end_group(xvfb)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""CPU while playing and memory, ours (both engines) beside Goodvibes, a GTK radio player Debian
packages, on the same local 128 kbit/s MP3 Icecast mount, into the same private PulseAudio
server, each on an Xvfb display under a D-Bus session of its own (dbus-run-session).

    bench/goodvibes_cpu_rss.py BUILD_DIR [SECONDS] [ROUNDS]

For each program, ROUNDS alternating rounds (default 3) of:
  - idle: started without a station; its RSS after IDLE_SECONDS;
  - playing: started with the station; once its stream plays at the sound server (a sink input
    of its process, not corked), the CPU seconds (user + system, all threads) over SECONDS of
    playing (default 30), and its peak RSS (VmHWM) at the end.
Prints the medians per program and the ratios ours / Goodvibes (aim: CPU at most 0.7, memory at
most 0.6), and each program's wake-ups per second over the same window by thread name (context
switches of its threads, from /proc/PID/task/*/status). Without Goodvibes installed it says so and
measures ours alone.

Goodvibes's memory has two values: in some runs GTK sets up OpenGL on the display and Mesa's
software renderer (llvmpipe, with libLLVM) takes some 45 MiB more. Rounds where a program had it
mapped are marked "+llvmpipe", and the memory ratios are also given against Goodvibes's rounds
without it, the stricter comparison.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

import http_server  # noqa: E402
from icecast import Icecast  # noqa: E402
from pulse import PulseAudio  # noqa: E402

from bench_processes import end_group, start_xvfb  # noqa: E402

STATION = "Бенчмарк"
IDLE_SECONDS = 5
TICKS = os.sysconf("SC_CLK_TCK")


def program_pid(session, name):
    """The pid of the program dbus-run-session started (its child of that name)."""
    for _ in range(200):
        found = subprocess.run(["pgrep", "-P", str(session.pid), "-x", name],
                               capture_output=True, text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.05)
    raise RuntimeError(f"{name} did not start")


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return -1


def maps_llvmpipe(pid):
    """Whether Mesa's software renderer is mapped into the process."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return "libLLVM" in f.read()
    except (FileNotFoundError, ProcessLookupError):
        return False


def llvmpipe_mark(loaded):
    return " +llvmpipe" if loaded else ""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def thread_switches(pid):
    """Context switches (voluntary and not) per thread name, summed over the threads that share
    a name: a thread switches out once per sleep, so this counts its wake-ups."""
    counts = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return counts
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        counts[(name, tid)] = switches
    return counts


def wakeups_per_second(before, after, seconds):
    """Wake-ups per second per thread name between two thread_switches readings (threads that
    began or ended in between count from zero or up to their last reading)."""
    rates = {}
    for key, count in after.items():
        rates[key[0]] = rates.get(key[0], 0) + (count - before.get(key, 0)) / seconds
    return rates


def plays(pulse, pid):
    """Whether the process has an uncorked sink input at the server."""
    listing = pulse.pactl("list", "sink-inputs", check=False).stdout
    for block in listing.split("Sink Input #")[1:]:
        if f'application.process.id = "{pid}"' in block and "Corked: no" in block:
            return True
    return False


class Player:
    def __init__(self, label, name, argv_idle, argv_play, make_env):
        self.label, self.name = label, name
        self.argv_idle, self.argv_play, self.make_env = argv_idle, argv_play, make_env

    def launch(self, argv):
        self.log = tempfile.NamedTemporaryFile(prefix="bench-", suffix=".log")
        return subprocess.Popen(["dbus-run-session", "--"] + argv, env=self.make_env(),
                                stdin=subprocess.DEVNULL, stdout=self.log,
                                stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        with open(self.log.name, "rb") as f:
            return f.read()[-3000:].decode("utf-8", "replace")

    def idle_rss(self):
        session = self.launch(self.argv_idle)
        try:
            pid = program_pid(session, self.name)
            time.sleep(IDLE_SECONDS)
            self.idle_llvmpipe = maps_llvmpipe(pid)
            return status_kib(pid, "VmRSS")
        finally:
            end_group(session)

    def playing(self, pulse, seconds):
        session = self.launch(self.argv_play)
        try:
            pid = program_pid(session, self.name)
            deadline = time.monotonic() + 30
            while not plays(pulse, pid):
                if time.monotonic() > deadline:
                    listing = pulse.pactl("list", "sink-inputs", check=False).stdout
                    raise RuntimeError(f"{self.label} (pid {pid}) did not play; the server's "
                                       f"streams:\n{listing}\noutput:\n{self.output()}")
                time.sleep(0.1)
            time.sleep(2)  # past the start's own work
            before, switches = cpu_seconds(pid), thread_switches(pid)
            time.sleep(seconds)
            cpu = cpu_seconds(pid) - before
            self.wakeups = wakeups_per_second(switches, thread_switches(pid), seconds)
            self.playing_llvmpipe = maps_llvmpipe(pid)
            return cpu, status_kib(pid, "VmHWM")
        finally:
            end_group(session)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    volnar = os.path.abspath(os.path.join(argv[1], "volnar"))
    seconds = float(argv[2]) if len(argv) > 2 else 30
    rounds = int(argv[3]) if len(argv) > 3 else 3
    if not os.access(volnar, os.X_OK):
        print(f"build {volnar} first", file=sys.stderr)
        return 2
    goodvibes = shutil.which("goodvibes")
    if goodvibes is None:
        print("goodvibes is not installed (apt-get install goodvibes): measuring ours alone")

    root = tempfile.mkdtemp(prefix="volnar-bench-")
    xvfb = None
    try:
        xvfb, number = start_xvfb()
        display = f":{number}"
        with Icecast(mounts=("/m.mp3",), bitrate_kbps=128) as icecast, PulseAudio() as pulse:
            url = icecast.url("/m.mp3")
            base_env = dict(os.environ, DISPLAY=display, **pulse.client_env())
            for key in ("SDL_AUDIODRIVER", "VOLNAR_GST_AUDIOSINK", "QT_QPA_PLATFORM",
                        "DBUS_SESSION_BUS_ADDRESS", "VOLNAR_SOUND_DEVICE"):
                base_env.pop(key, None)
            # Our station list comes from a local update server at start, as a listener's does.
            os.makedirs(os.path.join(root, "files", "updates"))
            with open(os.path.join(root, "files", "updates", "VolnarStations.dat"), "wb") as f:
                f.write(f"{STATION}={url}\u00a60\u00a60\u00a6\r\n".encode("utf-8"))
            server, port = http_server.start_server(root)
            update_host = f"http://127.0.0.1:{port}"
            players = []
            def ours_env():
                # Every start is a first start: a program folder and a runtime folder of its own.
                home = tempfile.mkdtemp(dir=root)
                runtime = tempfile.mkdtemp(dir=root)
                os.chmod(runtime, 0o700)
                with open(os.path.join(home, "settings.ini"), "wb") as f:
                    f.write(f"[Main]\r\nDownloadStations=1\r\nCheckUpdates=0\r\n"
                            f"[Server]\r\nUpdateHost={update_host}\r\n".encode("utf-8"))
                return dict(base_env, VOLNAR_HOME=home, XDG_RUNTIME_DIR=runtime,
                            QT_QPA_PLATFORM="xcb")

            def goodvibes_env():
                home = tempfile.mkdtemp(dir=root)
                return dict(base_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                            XDG_DATA_HOME=os.path.join(home, "data"),
                            XDG_CACHE_HOME=os.path.join(home, "cache"),
                            GSETTINGS_BACKEND="memory")

            for label, extra in (("ours (engine 0)", []), ("ours (engine 1, -dx)", ["-dx"])):
                players.append(Player(label, "volnar", [volnar] + extra,
                                      [volnar] + extra + ["-play", STATION], ours_env))
            if goodvibes:
                players.append(Player("Goodvibes 0.7.6", "goodvibes", [goodvibes],
                                      [goodvibes, url], goodvibes_env))

            results = {p.label: {"cpu": [], "peak": [], "idle": []} for p in players}
            lean = {p.label: {"peak": [], "idle": []} for p in players}  # rounds without llvmpipe
            try:
                for round_number in range(1, rounds + 1):
                    for player in players:
                        idle = player.idle_rss()
                        cpu, peak = player.playing(pulse, seconds)
                        r = results[player.label]
                        r["idle"].append(idle)
                        r["cpu"].append(cpu)
                        r["peak"].append(peak)
                        if not player.playing_llvmpipe:
                            lean[player.label]["peak"].append(peak)
                        if not player.idle_llvmpipe:
                            lean[player.label]["idle"].append(idle)
                        peak_mark = llvmpipe_mark(player.playing_llvmpipe)
                        idle_mark = llvmpipe_mark(player.idle_llvmpipe)
                        print(f"round {round_number} {player.label:<22} cpu {cpu:6.2f} s  "
                              f"peak {peak / 1024:6.1f} MiB{peak_mark}  "
                              f"idle {idle / 1024:6.1f} MiB{idle_mark}", flush=True)
            finally:
                server.shutdown()
    finally:
        end_group(xvfb)
        shutil.rmtree(root, ignore_errors=True)

    print("\nwake-ups per second while playing, by thread (last round)")
    for player in players:
        rates = getattr(player, "wakeups", {})
        listed = ", ".join(f"{name} {rate:.0f}" for name, rate in
                           sorted(rates.items(), key=lambda item: -item[1]) if rate >= 0.5)
        print(f"{player.label:<24}{sum(rates.values()):6.0f}  ({listed})")

    print(f"\nmedians over {rounds} rounds, {seconds:g} s of playing")
    print(f"{'':<24}{'cpu s':>8}{'peak MiB':>10}{'idle MiB':>10}")
    med = {label: {k: statistics.median(v) for k, v in r.items()} for label, r in results.items()}
    for label, m in med.items():
        print(f"{label:<24}{m['cpu']:8.2f}{m['peak'] / 1024:10.1f}{m['idle'] / 1024:10.1f}")
    peer = med.get("Goodvibes 0.7.6")
    if peer:
        print("\nratios ours / Goodvibes (aim: cpu at most 0.7, memory at most 0.6)")
        for label, m in med.items():
            if label.startswith("ours"):
                print(f"{label:<24}{m['cpu'] / peer['cpu']:8.2f}{m['peak'] / peer['peak']:10.2f}"
                      f"{m['idle'] / peer['idle']:10.2f}")
        peer_lean = lean["Goodvibes 0.7.6"]
        if peer_lean["peak"] and peer_lean["idle"] and (
                len(peer_lean["peak"]) < rounds or len(peer_lean["idle"]) < rounds):
            lean_peak = statistics.median(peer_lean["peak"])
            lean_idle = statistics.median(peer_lean["idle"])
            print(f"\nmemory ratios against Goodvibes's rounds without llvmpipe "
                  f"(peak {lean_peak / 1024:.1f} MiB, idle {lean_idle / 1024:.1f} MiB)")
            for label, m in med.items():
                if label.startswith("ours"):
                    print(f"{label:<24}{'':>8}{m['peak'] / lean_peak:10.2f}"
                          f"{m['idle'] / lean_idle:10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Time to first sound of a live HLS station (the master playlist of tests/support/hls.py, AAC),
for both engines of the program beside `ffplay -nodisp` and `gst-launch-1.0 playbin`: each player
is started RUNS times on a private PulseAudio, and the time from its start to the first sound in
the null sink's monitor (recorded in 10 ms blocks) is printed (median, and every run).

    /usr/bin/python3 bench/hls_first_sound.py build/volnar [RUNS]

The program's figure includes its own start (window, station list from a local update server);
the peers get the master playlist's address directly (gst-launch picks its variant itself; ffplay
opens every variant and plays the first).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))

import http_server  # noqa: E402
import pulse  # noqa: E402
from hls import HlsStation  # noqa: E402
from xsession import XSession  # noqa: E402

STATION = "HLS радио"
TIMEOUT = 60


class PromptRecording(pulse.Recording):
    """A recording whose file grows every few milliseconds (parec's default latency writes it in
    blocks of about two seconds, too coarse to time a start). Asking for low latency changes how
    the sink runs, the same for every player timed here."""

    def __init__(self, sound):
        self._pulse = sound
        fd, self.path = tempfile.mkstemp(prefix="monitor-", suffix=".raw", dir=sound.runtime_dir)
        self.onset = None
        with os.fdopen(fd, "wb") as out:
            self._popen = subprocess.Popen(
                ["parec", "-d", "null.monitor", "--raw", "--format=s16le", f"--rate={pulse.RATE}",
                 f"--channels={pulse.CHANNELS}", "--latency-msec=10"],
                env=sound._env(), stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.DEVNULL, start_new_session=True)


def first_sound(sound, start):
    """Starts a player with start() (returns something with stop()); seconds to its first sound."""
    with PromptRecording(sound) as recording:
        if not wait(lambda: recording.frames() > 0):
            return None
        started = recording.frames()
        player = start()
        try:
            onset = recording.wait_sound(TIMEOUT)
        finally:
            player.stop()
    recording.remove()
    return None if onset is None else max(0, onset - started) / pulse.RATE


def wait(predicate):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.005)
    return False


def main(volnar, runs):
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        host = f"http://127.0.0.1:{port}"
        try:
            with pulse.PulseAudio() as sound, XSession() as session, \
                    HlsStation(os.path.join(root, "hls", "aac")) as station:
                station.watch(server)
                master = f"{host}/hls/aac/master.m3u8"
                os.makedirs(os.path.join(root, "files", "updates"))
                with open(os.path.join(root, "files", "updates", "VolnarStations.dat"), "wb") as f:
                    f.write(f"{STATION}={master}\u00a60\u00a60\u00a6\r\n".encode("utf-8"))
                env = {"SDL_AUDIODRIVER": "", "VOLNAR_GST_AUDIOSINK": "", **sound.client_env()}
                peer_env = {**os.environ, **env}

                def program(args):
                    home = tempfile.mkdtemp(prefix="home-", dir=root)
                    with open(os.path.join(home, "settings.ini"), "wb") as f:
                        f.write(f"[Main]\r\nDownloadStations=1\r\n[Server]\r\nUpdateHost={host}\r\n"
                                .encode("utf-8"))
                    return lambda: session.launch([volnar, *args, "-play", STATION], home=home,
                                                  env=env)

                def peer(name, argv):
                    return lambda: session._spawn(name, argv, env=peer_env)

                players = [
                    ("volnar -dx", program(["-dx"])),
                    ("volnar (GStreamer)", program([])),
                    ("ffplay -nodisp", peer("ffplay", ["ffplay", "-nodisp", "-loglevel", "error",
                                                       master])),
                    ("gst-launch-1.0 playbin", peer("gst-launch", [
                        "gst-launch-1.0", "-q", "playbin", f"uri={master}"])),
                ]
                for name, start in players:
                    times = [first_sound(sound, start) for _ in range(runs)]
                    heard = [t for t in times if t is not None]
                    median = f"{statistics.median(heard):.2f} s" if heard else "no sound"
                    shown = ", ".join("-" if t is None else f"{t:.2f}" for t in times)
                    print(f"{name:24} first sound: median {median}  ({shown})", flush=True)
        finally:
            server.shutdown()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} path/to/volnar [runs]")
    main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) == 3 else 3)

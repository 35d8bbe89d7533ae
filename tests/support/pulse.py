"""The sound server a listener's desktop has, for end-to-end tests: a private PulseAudio with a null
sink, what a listener would hear recorded from the sink's monitor, and the checks a listener makes
of it (is it the tone, and does it keep playing).

    with PulseAudio() as pulse:
        with pulse.record() as recording:
            ... start the program with pulse.client_env() in its environment ...
            recording.wait_sound()
            recording.wait_seconds(3.0)   # of recorded audio after the sound began
        print(dominant_frequency(recording.sound()), gaps(recording.samples(), recording.onset))

The server runs as the user running the tests (root on CI, as DESIGN.md says: `pulseaudio -n`
with only the null sink and an anonymous native socket) in a private 0700 XDG_RUNTIME_DIR; it
and every recorder end with the `with` block. Programs reach it through PULSE_SERVER alone.

Recording is `parec -d null.monitor` without a latency request: a recorder asking for low
latency would make the sink run in short blocks, and a real listener's sink does not change its
timing because somebody listens.

Samples are signed 16-bit, one channel (the left), RATE frames a second. Everything here is the
standard library: the tone is a single sine, so zero crossings give its frequency and a Goertzel
filter at that frequency tells how much of the energy it holds.
"""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from fixture import Fixture
from process_group import end_group

RATE = 44100
CHANNELS = 2
FRAME_BYTES = 2 * CHANNELS
BLOCK_FRAMES = RATE // 100          # 10 ms analysis blocks
SILENCE_RMS = 100                   # about -50 dBFS; the test tones play near -18 dBFS
GAP_SECONDS = 0.05                  # a silence this long after the sound began is a gap
POLL_INTERVAL = 0.05


class PulseError(Exception):
    """The sound server could not be started (not a fault of the program under test)."""


def _log(*args):
    print("[pulse]", *args, file=sys.stderr, flush=True)


class PulseAudio(Fixture):
    """A private PulseAudio server with one null sink ("null") and its monitor ("null.monitor")."""

    def __init__(self):
        self.runtime_dir = None
        self.server = None
        self._popen = None
        self._log_path = None
        self._recorders = []

    def client_env(self):
        """What a client's environment needs to play to this server and nowhere else."""
        return {"PULSE_SERVER": self.server}

    def _env(self):
        env = dict(os.environ)
        env.update({"XDG_RUNTIME_DIR": self.runtime_dir, "HOME": self.runtime_dir,
                    "XDG_CONFIG_HOME": os.path.join(self.runtime_dir, "config")})
        env.update(self.client_env())
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY"):
            env.pop(key, None)
        return env

    def start(self):
        self.runtime_dir = tempfile.mkdtemp(prefix="volnar-pulse-")
        os.chmod(self.runtime_dir, 0o700)
        self.server = f"unix:{self.runtime_dir}/pulse/native"
        self._log_path = os.path.join(self.runtime_dir, "pulseaudio.log")
        with open(self._log_path, "ab") as log:
            self._popen = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                 "-L", "module-null-sink",
                 "-L", "module-native-protocol-unix auth-anonymous=1"],
                env=self._env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)
        for _ in range(600):
            if self._popen.poll() is not None:
                break
            if self.pactl("info", check=False).returncode == 0:
                return
            time.sleep(POLL_INTERVAL)
        raise PulseError(f"pulseaudio did not come up:\n{self.server_log()}")

    def close(self):
        for recorder in self._recorders:
            recorder.stop()
        self._recorders.clear()
        end_group(self._popen)
        self._popen = None
        if self.runtime_dir is not None:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            self.runtime_dir = None

    def server_log(self):
        try:
            with open(self._log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except (OSError, TypeError):
            return ""

    def pactl(self, *args, check=True):
        return subprocess.run(["pactl", *args], env=self._env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=check)

    def record(self):
        """Starts recording what the null sink plays; a Recording (use it in a `with` block)."""
        recording = Recording(self)
        self._recorders.append(recording)
        return recording


class Recording:
    """What the null sink plays, from the start of the recording, into a temporary file."""

    def __init__(self, pulse):
        self._pulse = pulse
        fd, self.path = tempfile.mkstemp(prefix="monitor-", suffix=".raw", dir=pulse.runtime_dir)
        self.onset = None  # frame at which the sound began
        with os.fdopen(fd, "wb") as out:
            self._popen = subprocess.Popen(
                ["parec", "-d", "null.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
                 f"--channels={CHANNELS}"],
                env=pulse._env(), stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.DEVNULL, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        end_group(self._popen)

    def remove(self):
        self.stop()
        try:
            os.unlink(self.path)
        except OSError:
            pass

    def frames(self):
        """Frames recorded so far."""
        try:
            return os.path.getsize(self.path) // FRAME_BYTES
        except OSError:
            return 0

    def samples(self):
        """The recorded left channel so far."""
        with open(self.path, "rb") as f:
            data = f.read()
        data = data[:len(data) - len(data) % FRAME_BYTES]
        both = array.array("h")
        both.frombytes(data)
        if sys.byteorder != "little":
            both.byteswap()
        return both[0::CHANNELS]

    def wait_sound(self, timeout):
        """Waits (at most timeout seconds of wall time) until the recording holds sound; returns
        the frame where it began, or None."""
        deadline = time.monotonic() + timeout
        checked = 0
        while time.monotonic() < deadline:
            if self._popen.poll() is not None:
                raise PulseError("parec ended")
            samples = self.samples()
            onset = first_sound(samples, checked)
            if onset is not None:
                self.onset = onset
                return onset
            checked = max(0, len(samples) - BLOCK_FRAMES)
            time.sleep(POLL_INTERVAL)
        return None

    def wait_seconds(self, seconds, timeout):
        """Waits until `seconds` of audio after the onset are recorded (measured in recorded
        frames, not in wall time; at most timeout seconds of wall time). Returns whether they
        came."""
        wanted = (self.onset or 0) + int(seconds * RATE)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.frames() >= wanted:
                return True
            time.sleep(POLL_INTERVAL)
        return False


# --- What a listener checks -----------------------------------------------------------------------


def block_rms(samples, start):
    block = samples[start:start + BLOCK_FRAMES]
    if not block:
        return 0.0
    return math.sqrt(sum(s * s for s in block) / len(block))


def first_sound(samples, start=0):
    """The first frame (a block boundary) from `start` on where a block is louder than silence."""
    start -= start % BLOCK_FRAMES
    for at in range(start, len(samples) - BLOCK_FRAMES + 1, BLOCK_FRAMES):
        if block_rms(samples, at) >= SILENCE_RMS:
            return at
    return None


def gaps(samples, onset, end=None, min_seconds=GAP_SECONDS):
    """Silences of at least min_seconds between the onset and `end` (a frame; the end of the
    recording when None), as [(start_seconds, length_seconds)] from the onset. A silence that
    lasts to the end counts too: the sound stopped."""
    end = len(samples) if end is None else min(end, len(samples))
    found = []
    run_start = None
    at = onset
    while at + BLOCK_FRAMES <= end:
        silent = block_rms(samples, at) < SILENCE_RMS
        if silent and run_start is None:
            run_start = at
        elif not silent and run_start is not None:
            if at - run_start >= min_seconds * RATE:
                found.append(((run_start - onset) / RATE, (at - run_start) / RATE))
            run_start = None
        at += BLOCK_FRAMES
    if run_start is not None and at - run_start >= min_seconds * RATE:
        found.append(((run_start - onset) / RATE, (at - run_start) / RATE))
    return found


def dominant_frequency(samples, window_seconds=0.25):
    """(frequency in Hz, share of the energy at that frequency) of a tone.

    The frequency comes from the rising zero crossings (interpolated between samples). The share
    is that of a Goertzel filter at that frequency in the worst window of window_seconds: near 1
    for a clean sine throughout, lower where noise, another tone or a jump in the wave is."""
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            crossings.append(i - 1 + (-a) / (b - a))
    if len(crossings) < 3:
        return 0.0, 0.0
    frequency = (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])
    # Windows of a whole number of periods, so that a pure tone's share is near 1.
    count = int(round(max(1, int(window_seconds * frequency)) * RATE / frequency))
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    worst = 1.0
    for first in range(0, len(samples) - count + 1, count):
        s1 = s2 = 0.0
        energy = 0.0
        for x in samples[first:first + count]:
            s1, s2 = x + coefficient * s1 - s2, s1
            energy += x * x
        power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
        worst = min(worst, (2 * power / count) / energy if energy else 0.0)
    return frequency, worst


def tone_coverage(samples, start, end, frequency, block_seconds=0.05):
    """The share of the blocks of about block_seconds between start and end that sound the tone
    at the given frequency: loud enough, and at least half their energy at that frequency.

    Each block is judged on its own, so a short dropout costs only its own blocks; a check over
    the whole span would read one jump in the wave as no tone at all (the frequency counted from
    its zero crossings moves, and a filter at the moved frequency misses the tone)."""
    count = int(round(max(1, int(block_seconds * frequency)) * RATE / frequency))
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    blocks = sounding_blocks = 0
    for first in range(start, end - count + 1, count):
        blocks += 1
        s1 = s2 = 0.0
        energy = 0.0
        for x in samples[first:first + count]:
            s1, s2 = x + coefficient * s1 - s2, s1
            energy += x * x
        if energy < SILENCE_RMS * SILENCE_RMS * count:
            continue
        power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
        if 2 * power / count >= 0.5 * energy:
            sounding_blocks += 1
    return sounding_blocks / blocks if blocks else 0.0


def sounding(samples, onset, end, gap_list):
    """The samples between onset and end with the gaps left out (what the tone check reads)."""
    parts = []
    at = onset
    for start, length in gap_list:
        gap_start = onset + int(start * RATE)
        parts.append(samples[at:gap_start])
        at = gap_start + int(length * RATE)
    parts.append(samples[at:end])
    return parts

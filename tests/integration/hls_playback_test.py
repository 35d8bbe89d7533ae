#!/usr/bin/python3
"""Both engines of the real program play a live HLS station, AAC and MP3, from its master
playlist: the variant nearest to 128 kbit/s is the one asked for and heard, and a segment that is
missing for good does not stop playback.

    /usr/bin/python3 tests/integration/hls_playback_test.py build/volnar

The station is tests/support/hls.py: `ffmpeg -re -f hls` writing one-second segments of three
variants (64, 128 and 256 kbit/s, tones of 330, 440 and 550 Hz) into a folder that a local HTTP
server serves. The program gets a station list naming the master playlist from a local update
server and plays it with "-play", on a private PulseAudio whose sink is recorded, as in
pulse_playback_test.py. In every start the third segment the player asks for is missing (404 to
every request for it).

Each start checks: the 440 Hz tone is heard (the 128k variant) and only that variant's playlist
is asked for; after the missing segment the player goes on to at least AFTER_DROP later segments
and then the tone sounds for TAIL_SECONDS without a silence (a short silence where the segment
was missing is allowed: it is printed); the master playlist is asked for once (no restart of the station
behind the listener's back) and the program still runs. The time from the start to the first
sound is printed (measured, not judged).

VOLNAR_HLS_ENGINE=dx|gst and VOLNAR_HLS_CODEC=aac|mp3 run one engine or one codec only;
VOLNAR_HLS_KEEP=DIR keeps what was heard when the tone check fails.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
import pulse  # noqa: E402
from hls import HlsStation  # noqa: E402
from xsession import Checks, XSession, run_test  # noqa: E402
from xsession import write_program_folder  # noqa: E402

STATION = "HLS радио"
PREFERRED_KBPS = 128
TONE_TOLERANCE_HZ = 3
TONE_SHARE = 0.5               # in the worst quarter second: a skipped segment is a jump
HEARD_SECONDS = 3              # of sound judged for the variant
TAIL_SECONDS = 1.0
DROPPED_NTH = 3
AFTER_DROP = 8                 # later segments asked for before the end is judged
SOUND_TIMEOUT = 60             # wall seconds; only stops a hang
SEGMENTS_TIMEOUT = 120
ENGINES = [(name, args) for key, name, args in [("dx", "pipeline engine (-dx)", ["-dx"]),
                                                  ("gst", "GStreamer engine", [])]
           if os.environ.get("VOLNAR_HLS_ENGINE", key) == key]
CODECS = [codec for codec in ["aac", "mp3"] if os.environ.get("VOLNAR_HLS_CODEC", codec) == codec]
KEEP_DIR = os.environ.get("VOLNAR_HLS_KEEP")
NO_SOUND_SETTINGS = {"SDL_AUDIODRIVER": "", "VOLNAR_GST_AUDIOSINK": ""}


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def tone_windows(samples, tone_hz):
    """(quarter seconds of samples that are the tone of tone_hz, quarter seconds in all)."""
    size = pulse.RATE // 4
    windows = [samples[at:at + size] for at in range(0, len(samples) - size + 1, size)]
    return sum(1 for w in windows if tone_in(w, tone_hz)[0]), len(windows)


def tone_in(samples, tone_hz):
    """Whether samples (the sound with its silences left out) hold the tone of tone_hz."""
    frequency, share = pulse.dominant_frequency(samples)
    return abs(frequency - tone_hz) <= TONE_TOLERANCE_HZ and share >= TONE_SHARE, frequency, share


def sounds_now(recording, tone_hz):
    """Whether the last TAIL_SECONDS of the recording are the tone without a silence."""
    samples = recording.samples()
    tail = len(samples) - int(TAIL_SECONDS * pulse.RATE)
    return (tail > 0 and not pulse.gaps(samples, tail, min_seconds=0.01)
            and tone_in(samples[tail:], tone_hz)[0])


def play_one(checks, session, sound, volnar, engine_args, home, station, what):
    preferred = station.variant_of(PREFERRED_KBPS)
    tone_hz = station.variants[preferred][1]
    station.drop_segment(preferred, DROPPED_NTH)
    with station._lock:
        station.requests.clear()
        station.gone.clear()
    with sound.record() as recording:
        # The recording grows in blocks of a second or two (see bench/hls_first_sound.py for a
        # finer timing): what it holds at the start is subtracted from the first sound's frame.
        wait_for(lambda: recording.frames() > 0, SOUND_TIMEOUT)
        started = recording.frames()
        program = session.launch([volnar, *engine_args, "-play", STATION], home=home,
                                 env={**NO_SOUND_SETTINGS, **sound.client_env()})
        try:
            onset = recording.wait_sound(SOUND_TIMEOUT)
            went_on = onset is not None and wait_for(
                lambda: station.segments_after_drop(preferred) >= AFTER_DROP, SEGMENTS_TIMEOUT)
            # The player may still be catching up on what the missing segment cost it.
            sounding_again = went_on and wait_for(lambda: sounds_now(recording, tone_hz),
                                                  SEGMENTS_TIMEOUT)
            alive = program.running()
            samples = recording.samples()  # before the end of the program silences the sink
        finally:
            program.stop()
        output = program.output()
    recording.remove()
    with station._lock:
        requests = list(station.requests)
        gone = list(station.gone)
    if gone:
        print(f"     {what}: asked for after the encoder deleted them: {gone}", flush=True)
    if not checks.check(f"{what}: sound is heard", onset is not None,
                        f"requests: {requests[-20:]}\n{output[-2000:]}"):
        return
    gap_list = pulse.gaps(samples, onset)
    print(f"     {what}: first sound about {max(0, onset - started) / pulse.RATE:.1f} s after the "
          f"start; silences "
          f"(from the first sound, s): "
          + (", ".join(f"{start:.2f}+{length:.2f}" for start, length in gap_list) or "none"),
          flush=True)
    heard = [x for part in pulse.sounding(samples, onset, len(samples), gap_list) for x in part]
    # Past the start's first moments (a decoder's first frame may be a click), most of what is
    # heard is the variant's tone; another variant's is 110 Hz away.
    skip = pulse.RATE // 2
    tone, windows = tone_windows(heard[skip:skip + HEARD_SECONDS * pulse.RATE], tone_hz)
    if not checks.check(f"{what}: the {PREFERRED_KBPS}k variant's {tone_hz} Hz tone is heard",
                        windows > 0 and tone * 4 >= windows * 3,
                        f"{tone} of {windows} quarter seconds") and KEEP_DIR:
        os.makedirs(KEEP_DIR, exist_ok=True)
        kept = os.path.join(KEEP_DIR, what.replace(" ", "_").replace(",", "") + ".raw")
        samples.tofile(open(kept, "wb"))
        print(f"     kept the left channel from the start (s16, {pulse.RATE} Hz) in {kept}")
    others = {f"v{i}": station.asked(f"/v{i}/index.m3u8")
              for i in range(len(station.variants)) if i != preferred}
    checks.equal(f"{what}: the other variants' playlists are never asked for",
                 others, {name: 0 for name in others})
    checks.check(f"{what}: the missing segment was asked for", station.dropped is not None)
    checks.check(f"{what}: after the missing segment, {AFTER_DROP} later ones are asked for",
                 went_on, f"{station.segments_after_drop(preferred)} came\n"
                 f"requests: {requests[-20:]}\n{output[-2000:]}")
    checks.check(f"{what}: then the tone sounds, {TAIL_SECONDS} s without a silence",
                 sounding_again, output[-2000:])
    checks.equal(f"{what}: the master playlist is asked for once (no restart)",
                 station.asked("/master.m3u8"), 1)
    checks.check(f"{what}: the program still runs", alive, output[-2000:])


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        update_host = f"http://127.0.0.1:{port}"
        settings = f"[Main]\r\nDownloadStations=1\r\n[Server]\r\nUpdateHost={update_host}\r\n"
        try:
            with pulse.PulseAudio() as sound, XSession() as session:
                for codec in CODECS:
                    with HlsStation(os.path.join(root, "hls", codec), codec=codec) as station:
                        station.watch(server)
                        http_server.serve_station_list(
                            root, [(STATION, f"{update_host}/hls/{codec}/master.m3u8")])
                        for engine, engine_args in ENGINES:
                            play_one(checks, session, sound, volnar, engine_args,
                                     write_program_folder(root, settings), station,
                                     f"{engine}, {codec.upper()}")
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

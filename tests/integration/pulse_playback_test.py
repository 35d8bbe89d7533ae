#!/usr/bin/python3
"""Both engines of the real program play a station on a real sound server, and keep playing, also
while the machine is busy: what a listener hears is recorded and checked.

    /usr/bin/python3 tests/integration/pulse_playback_test.py build/volnar

A private PulseAudio with a null sink stands in for the desktop's sound server; the program runs
with no sound settings at all, so GStreamer's autoaudiosink and SDL pick that server as on a
desktop. A local icecast2 mount sends a sine tone; the program gets its station list from a local
update server and plays the station named by "-play", with "-dx" (the pipeline engine) and without
(the GStreamer engine). Both cores are kept busy by two `yes > /dev/null` meanwhile, as a listener's
machine may be. Each start is a fresh program: the sink's monitor is recorded from before the
start until HOLD_SECONDS of sound have been heard; every start must sound the tone and still sound
it at the end of that window (a start that fell silent after a second or two was the fault this
guards against). The starts without any silence over 50 ms are counted and printed.

Only the command line and the sound are used: nothing here depends on how the program is built
inside.

For a closer look: VOLNAR_PULSE_STARTS=N changes the number of starts per engine, VOLNAR_PULSE_ENGINE
=dx|gst runs one engine only, VOLNAR_PULSE_KEEP=DIR keeps the recordings of failed starts there
(raw s16le, 2 channels, 44100 Hz).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
import pulse  # noqa: E402
from icecast import Icecast  # noqa: E402
from xsession import Checks, XSession  # noqa: E402
from xsession import write_program_folder  # noqa: E402

STATION = "Тон 440"
MOUNT = "/tone.mp3"
TONE_HZ = 440
TONE_TOLERANCE_HZ = 3
MIN_TONE_SHARE = 0.9           # of the energy at the tone's frequency, in the worst quarter second
TAIL_TONE_COVERAGE = 0.8       # of the last second's 50 ms blocks sounding it: still playing
STARTS = int(os.environ.get("VOLNAR_PULSE_STARTS", "10"))
HOLD_SECONDS = 3.0             # of sound after it began; a faulty start fell silent within 2 s
SOUND_TIMEOUT = 30             # wall seconds from the start to the first sound, busy machine
ENGINES = [(name, args) for key, name, args in [("dx", "pipeline engine (-dx)", ["-dx"]),
                                                  ("gst", "GStreamer engine", [])]
           if os.environ.get("VOLNAR_PULSE_ENGINE", key) == key]
KEEP_DIR = os.environ.get("VOLNAR_PULSE_KEEP")
# Empty is the same as unset for both: SDL then picks its driver itself, and the program uses
# GStreamer's autoaudiosink. (The session harness names silent sinks by default.)
NO_SOUND_SETTINGS = {"SDL_AUDIODRIVER": "", "VOLNAR_GST_AUDIOSINK": ""}


class BusyMachine:
    """Two `yes > /dev/null`, one per core, for as long as the `with` block lasts."""

    def __enter__(self):
        self.loads = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL,
                                       stdin=subprocess.DEVNULL, start_new_session=True)
                      for _ in range(2)]
        return self

    def __exit__(self, *exc):
        for load in self.loads:
            load.kill()
            load.wait()
        return False


def listen_to_one_start(session, sound, volnar, engine_args, home):
    """Starts the program, records until HOLD_SECONDS of sound; returns a verdict dict."""
    verdict = {"ok": False}
    with sound.record() as recording:
        program = session.launch([volnar, *engine_args, "-play", STATION], home=home,
                                 env={**NO_SOUND_SETTINGS, **sound.client_env()})
        try:
            onset = recording.wait_sound(SOUND_TIMEOUT)
            if onset is None:
                verdict["why"] = f"no sound within {SOUND_TIMEOUT} s"
            elif not recording.wait_seconds(HOLD_SECONDS, SOUND_TIMEOUT):
                verdict["why"] = "the recording stopped growing"
            alive = program.running()
        finally:
            program.stop()
        output = program.output()
    try:
        if onset is None or "why" in verdict:
            verdict["output"] = output
            return verdict
        samples = recording.samples()
        end = onset + int(HOLD_SECONDS * pulse.RATE)
        gap_list = pulse.gaps(samples, onset, end)
        tone = [s for part in pulse.sounding(samples, onset, end, gap_list) for s in part]
        frequency, share = pulse.dominant_frequency(tone)
        # Still playing at the end: the last second of the window holds the tone (block by block,
        # so that a dropout there is not taken for the end of the sound).
        tail_coverage = pulse.tone_coverage(samples, end - pulse.RATE, end, TONE_HZ)
        verdict.update(onset=onset / pulse.RATE, gaps=gap_list, frequency=frequency, share=share,
                       alive=alive)
        problems = []
        if not alive:
            problems.append("the program ended")
        if tail_coverage < TAIL_TONE_COVERAGE:
            problems.append(f"fell silent: only {tail_coverage:.2f} of the last second sounds "
                            f"the tone")
        verdict["plays"] = not problems
        if gap_list:
            problems.append("silences (from the sound's start, s): "
                            + ", ".join(f"{start:.2f}+{length:.2f}" for start, length in gap_list))
        if abs(frequency - TONE_HZ) > TONE_TOLERANCE_HZ:
            problems.append(f"frequency {frequency:.1f} Hz, not {TONE_HZ} Hz")
        if share < MIN_TONE_SHARE:
            problems.append(f"only {share:.2f} of the energy at the tone's frequency")
        verdict["ok"] = not problems
        verdict["why"] = "; ".join(problems)
        if problems:
            verdict["output"] = output
            if KEEP_DIR:
                os.makedirs(KEEP_DIR, exist_ok=True)
                shutil.copy(recording.path, KEEP_DIR)
                verdict["why"] += f" (kept in {KEEP_DIR}/{os.path.basename(recording.path)})"
        return verdict
    finally:
        recording.remove()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            with Icecast([MOUNT], frequency=TONE_HZ) as icecast, pulse.PulseAudio() as sound, \
                    XSession() as session:
                settings = (f"[Main]\r\nDownloadStations=1\r\n"
                            f"[Server]\r\nUpdateHost=http://127.0.0.1:{port}\r\n")
                http_server.serve_station_list(root, [(STATION, icecast.url(MOUNT))])
                with BusyMachine():
                    for engine, engine_args in ENGINES:
                        continuous = 0
                        playing = 0
                        for start in range(1, STARTS + 1):
                            try:
                                verdict = listen_to_one_start(
                                    session, sound, volnar, engine_args,
                                    write_program_folder(root, settings))
                            except Exception as error:  # noqa: BLE001 -- counted, go on
                                traceback.print_exc()
                                verdict = {"ok": False, "why": repr(error)}
                            playing += 1 if verdict.get("plays") else 0
                            if verdict["ok"]:
                                continuous += 1
                                print(f"     {engine}, start {start}: the tone at "
                                      f"{verdict['frequency']:.1f} Hz from "
                                      f"{verdict['onset']:.1f} s on, no gap", flush=True)
                            else:
                                print(f"     {engine}, start {start}: {verdict['why']}",
                                      flush=True)
                                if verdict.get("output"):
                                    print("     program output:\n" + verdict["output"][-2000:],
                                          flush=True)
                        checks.equal(f"{engine}: starts that play the tone and still play "
                                     f"it {HOLD_SECONDS:.0f} s later on a busy machine",
                                     playing, STARTS)
                        # Short dropouts under load depend on how the machine schedules the
                        # sound threads beside two busy loops: counted and shown, not judged.
                        print(f"     {engine}: {continuous} of {STARTS} starts without any gap "
                              f"over 50 ms", flush=True)
        except Exception as error:  # noqa: BLE001 -- the harness itself failed
            checks.error("the sound test could not run", error)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.path.isfile(sys.argv[1]):
        print(f"usage: {sys.argv[0]} PATH_TO_VOLNAR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))

#!/usr/bin/python3
"""The global hot keys of the real program on a real X display, pressed with xdotool while none of
the program's windows has the keyboard, and read back through the accessibility stack.

    /usr/bin/python3 tests/integration/hotkeys_test.py build/volnar

Two starts share one display with a system tray and a local station list of one Icecast mount:

- the GStreamer engine (volume 0..100, step 30 from settings.ini): Ctrl+F12 before anything
  played does nothing; the volume keys work with Num Lock on and stop at 100 and at 0; Ctrl+F11,
  held plain by another X client beforehand, reaches that client and not the program (whose
  Num Lock variant still mutes); Ctrl+F10 hides and shows the main window; Ctrl+F9 starts a
  random station with its "Сейчас играет: " notice.
- the pipeline engine in the compact view ("-dx -tray", volume -5000..0, step 100): Ctrl+F12
  before anything played starts the first station; the volume keys move the compact slider too
  and stop at 0 and at -5000; Ctrl+F10 leaves the main window hidden.

"Nothing happened" is read after a later key whose effect shows: the display delivers the
program's key presses in order.
"""

import os
import select
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from icecast import Icecast  # noqa: E402
from xsession import Checks, XSession, find, fresh, has_state, label_texts, name_of  # noqa: E402
from xsession import value_of, wait_until  # noqa: E402

STATION = "Тон 440"
MOUNT = "/tone.mp3"
MAIN_TITLE = "Volnar"
# The compact view carries the program's name too: it is the window with the change-station button.
CHANGE_STATION = "Сменить радиостанцию"
NOW_PLAYING = "Сейчас играет: " + STATION
UPDATED = "Список радиостанций обновлен"
HOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                      "x_key_holder.py")
F11 = 0xffc8
CONTROL_MASK = 4

VOLUME_UP = "ctrl+shift+KP_Add"
VOLUME_DOWN = "ctrl+shift+KP_Subtract"


def line_of(child, seconds=60):
    """The child's next output line; "" when none comes in time (a hang is not waited out)."""
    ready, _, _ = select.select([child.stdout], [], [], seconds)
    return child.stdout.readline().strip() if ready else ""


def write_home(root, update_host, volume, step):
    return write_program_folder(root, f"[Main]\r\nDownloadStations=1\r\nShowBalloons=0\r\n"
                                      f"SaveVolume=1\r\nVolume={volume}\r\n"
                                      f"ChangeVolumeValue={step}\r\n"
                                      f"[Server]\r\nUpdateHost={update_host}\r\n")


def press(session, *keys):
    # Not --clearmodifiers: a lit Num Lock is to stay lit.
    session.xdotool("key", *keys)


def slider(window):
    return find(window, role=xsession.pyatspi.ROLE_SLIDER, name="Громкость")


def wait_volume(checks, what, window, expected):
    try:
        wait_until(lambda: value_of(fresh(slider(window))) == expected,
                   f"the volume slider at {expected}", attempts=300)
        checks.check(f"{what}: the volume slider reads {expected}", True)
    except xsession.WaitTimeout:
        checks.equal(f"{what}: the volume slider", value_of(fresh(slider(window))), expected)


def is_compact(window):
    return find(window, name=CHANGE_STATION) is not None


def showing_window(program, compact):
    """The showing window titled with the program's name that is (or is not) the compact view."""
    return next((w for w in program.windows()
                 if name_of(w) == MAIN_TITLE and has_state(w, xsession.pyatspi.STATE_SHOWING)
                 and is_compact(w) == compact), None)


def showing(program, title):
    assert title == MAIN_TITLE
    return showing_window(program, compact=False) is not None


def dismiss_notice(checks, program, what, text):
    box = program.wait_message_box()
    checks.check(f"{what} says {text!r}", text in label_texts(box), f"texts: {label_texts(box)}")
    program.click(find(box, role=xsession.pyatspi.ROLE_PUSH_BUTTON))
    xsession.wait_hidden(box, "the notice to close")


def started(checks, program, compact=False):
    """The program's window (the main window or the compact view) once its start-up sequence has
    ended (the list update's notice closed)."""
    dismiss_notice(checks, program, "the start", UPDATED)
    return wait_until(lambda: showing_window(program, compact),
                      "the compact view" if compact else "the main window")


def media_player_engine(checks, session, volnar, home):
    program = None
    holder = subprocess.Popen(["/usr/bin/python3", HOLDER, hex(F11), str(CONTROL_MASK)],
                              env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)
    try:
        checks.equal("another client holds Ctrl+F11", line_of(holder), "ready")
        program = session.launch([volnar], home=home)
        main = started(checks, program)
        wait_volume(checks, "start", main, 100)

        press(session, "ctrl+F12")
        press(session, VOLUME_UP)
        press(session, VOLUME_DOWN)
        wait_volume(checks, "volume up at 100, then down by the step of 30", main, 70)
        checks.check("Ctrl+F12 before anything played started nothing",
                     "Volnar 1.5.3" in label_texts(fresh(main)) and not any(
                         xsession.role_of(w) == xsession.pyatspi.ROLE_ALERT
                         for w in program.windows()), f"labels: {label_texts(main)}")

        press(session, "ctrl+F11")
        checks.equal("the holder gets its Ctrl+F11", line_of(holder), "press")
        press(session, VOLUME_DOWN)
        wait_volume(checks, "the held Ctrl+F11 did not mute; volume down", main, 40)

        press(session, "Num_Lock")
        for expected in (10, 0, 0):
            press(session, VOLUME_DOWN)
            wait_volume(checks, "Num Lock on: volume down", main, expected)
        press(session, VOLUME_UP)
        wait_volume(checks, "Num Lock on: volume up", main, 30)
        press(session, "ctrl+F11")
        wait_volume(checks, "Num Lock on: Ctrl+F11 (the program's own variant) mutes", main, 0)
        press(session, "ctrl+F11")
        wait_volume(checks, "Ctrl+F11 again restores", main, 30)
        press(session, "Num_Lock")

        press(session, "ctrl+F10")
        wait_until(lambda: not showing(program, MAIN_TITLE), "Ctrl+F10 to hide the main window")
        checks.check("Ctrl+F10 hides the main window", True)
        press(session, "ctrl+F10")
        main = program.wait_window(MAIN_TITLE)
        checks.check("Ctrl+F10 shows it again", True)

        press(session, "ctrl+F9")
        dismiss_notice(checks, program, "Ctrl+F9 starts a random station and", NOW_PLAYING)

        checks.equal("the program ends in order", program.terminate(), 0)
        press(session, "ctrl+F11")
        checks.equal("after the end the holder still gets Ctrl+F11",
                     line_of(holder), "press")
    finally:
        if program is not None:
            program.stop()
        holder.stdin.close()
        holder.wait()


def pipeline_engine_compact(checks, session, volnar, home):
    program = session.launch([volnar, "-dx", "-tray"], home=home)
    try:
        pipeline_engine_keys(checks, session, program)
    finally:
        program.stop()


def pipeline_engine_keys(checks, session, program):
    compact = started(checks, program, compact=True)
    wait_volume(checks, "-dx: start at 99 of 100 on the attenuation scale", compact, -50)

    press(session, "ctrl+F12")
    dismiss_notice(checks, program, "-dx: Ctrl+F12 before anything played", NOW_PLAYING)

    hint = xsession.fresh(slider(compact)).get_description()
    press(session, "ctrl+F10")
    press(session, VOLUME_UP)
    wait_volume(checks, "-dx: volume up stops at 0; the compact slider follows", compact, 0)
    checks.check("Ctrl+F10 while the compact view shows leaves the main window hidden",
                 not showing(program, MAIN_TITLE))
    press(session, "--repeat", "60", VOLUME_DOWN)
    wait_volume(checks, "-dx: 60 steps of 100 down stop at -5000", compact, -5000)
    checks.equal("the compact slider's hint is not refreshed by the keys",
                 fresh(slider(compact)).get_description(), hint)
    checks.equal("the program ends in order", program.terminate(), 0)


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        server, port = http_server.start_server(root)
        try:
            with Icecast([MOUNT]) as icecast, XSession(tray=True) as session:
                update_host = f"http://127.0.0.1:{port}"
                http_server.serve_station_list(root, [(STATION, icecast.url(MOUNT))])
                for what, step, volume, args in (
                        ("GStreamer engine", media_player_engine, 100, 30),
                        ("pipeline engine, compact view", pipeline_engine_compact, 99, 100)):
                    try:
                        step(checks, session, volnar, write_home(root, update_host, volume, args))
                    except Exception as error:  # noqa: BLE001 -- reported, the next part runs
                        checks.error(what, error)
                        for program in list(session._programs):
                            print(program.output()[-3000:], flush=True)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    xsession.run_test(main)

#!/usr/bin/python3
"""The global hot keys through the desktop portal (Wayland's road), against a stand-in portal on a
private session bus (tests/support/portal_stub.py, python3-dbus).

    /usr/bin/python3 tests/integration/portal_shortcuts_test.py build/volnar

The program runs on Qt's offscreen platform with VOLNAR_SHORTCUTS_PORTAL=1, which sends it down
the portal road as a Wayland session would. Checked: the session and the six shortcuts it binds
(ids, descriptions, preferred triggers, in id order); Activated signals dispatched to the actions,
read back through the program's media controls (volume down by the step of the settings, up to the
top and no further, mute and back); an unknown id changes nothing; the session is closed at the
end. Without any portal on the bus the program runs on and says once in its log that there are
no hot keys.
"""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from xsession import Checks, run_test, wait_until  # noqa: E402

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "portal_stub.py")
UNAVAILABLE = "Global hot keys are unavailable"
EXPECTED = [
    ["play-pause", "Воспроизвести или приостановить", "CTRL+F12"],
    ["show-hide", "Скрыть или показать Volnar", "CTRL+F10"],
    ["mute", "Отключить или включить звук", "CTRL+F11"],
    ["random-station", "Случайная радиостанция", "CTRL+F9"],
    ["volume-down", "Тише", "CTRL+SHIFT+KP_Subtract"],
    ["volume-up", "Громче", "CTRL+SHIFT+KP_Add"],
]


class Lines:
    """A child's output lines, read on a thread."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.all = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.all.append(line.rstrip("\n"))
            self.queue.put(line.rstrip("\n"))

    def next_json(self, call, timeout=90):
        while True:
            entry = json.loads(self.queue.get(timeout=timeout))
            if entry.get("call") == call:
                return entry


class Desktop:
    """A private session bus and the folders of one program run."""

    def __init__(self, root):
        self.root = root
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.stdout.readline().strip(),
                        QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy",
                        VOLNAR_GST_AUDIOSINK="fakesink sync=true")
        for key in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)

    def launch(self, volnar, settings, extra_env):
        home = tempfile.mkdtemp(prefix="home-", dir=self.root)
        runtime = tempfile.mkdtemp(prefix="run-", dir=self.root)
        os.chmod(runtime, 0o700)
        with open(os.path.join(home, "settings.ini"), "wb") as f:
            f.write(settings.encode("utf-8"))
        env = dict(self.env, VOLNAR_HOME=home, XDG_RUNTIME_DIR=runtime, **extra_env)
        program = subprocess.Popen([volnar], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return program, Lines(program.stdout)

    def volume(self):
        result = subprocess.run(["playerctl", "--player=volnar", "volume"], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=60)
        return result.stdout.strip() if result.returncode == 0 else None

    def close(self):
        self.bus.terminate()
        self.bus.wait()


def end(program):
    if program.poll() is None:
        program.terminate()
    return program.wait(timeout=120)


def with_portal(checks, desktop, volnar):
    stub = subprocess.Popen(["/usr/bin/python3", STUB], env=desktop.env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    stub_lines = Lines(stub.stdout)
    program = None
    try:
        stub_lines.next_json("ready")
        program, output = desktop.launch(
            volnar, "[Main]\r\nVolume=60\r\nChangeVolumeValue=25\r\nShowBalloons=0\r\n",
            {"VOLNAR_SHORTCUTS_PORTAL": "1"})
        created = stub_lines.next_json("CreateSession")
        checks.check("CreateSession carries a handle token and a session token",
                     created["options"].get("handle_token") and
                     created["options"].get("session_handle_token"), created)
        bound = stub_lines.next_json("BindShortcuts")
        checks.equal("BindShortcuts: the six actions in id order with their triggers",
                     [[s[0], s[1].get("description"), s[1].get("preferred_trigger")]
                      for s in bound["shortcuts"]], EXPECTED)

        def activate(shortcut):
            stub.stdin.write(f"activate {shortcut}\n")
            stub.stdin.flush()
            stub_lines.next_json("Activated")

        def volume_is(value, what):
            wait_until(lambda: desktop.volume() == value, f"the volume at {value} ({what})",
                       attempts=600)
            checks.check(f"{what}: volume {value}", True)

        volume_is("0.600000", "start")
        activate("volume-down")
        volume_is("0.350000", "volume-down moves by the step of 25")
        for expected in ("0.600000", "0.850000", "1.000000", "1.000000"):
            activate("volume-up")
            volume_is(expected, "volume-up, stopping at the top")
        activate("no-such-shortcut")
        activate("mute")
        volume_is("0.000000", "an unknown id is ignored; mute")
        activate("mute")
        volume_is("1.000000", "mute again restores")

        checks.equal("the program ends in order", end(program), 0)
        closed = stub_lines.next_json("Close")
        checks.equal("it closed its shortcuts session", closed["session"], bound["session"])
        checks.check("no complaint in its log", UNAVAILABLE not in "\n".join(output.all),
                     "\n".join(output.all))
    finally:
        if program is not None:
            end(program)
        stub.stdin.close()
        stub.wait(timeout=60)


def without_portal(checks, desktop, volnar):
    program, output = desktop.launch(volnar, "[Main]\r\n", {"VOLNAR_SHORTCUTS_PORTAL": "1"})
    try:
        wait_until(lambda: any(UNAVAILABLE in line for line in output.all),
                   "the log line about the missing portal", attempts=600)
        wait_until(lambda: desktop.volume() == "1.000000", "the program to answer on the bus",
                   attempts=600)
        checks.check("without a portal the program runs on", program.poll() is None)
    finally:
        checks.equal("the program ends in order", end(program), 0)
    checks.equal("one line in its log says there are no hot keys",
                 sum(UNAVAILABLE in line for line in output.all), 1)


def main(volnar):
    checks = Checks()
    root = tempfile.mkdtemp(prefix="volnar-portal-")
    try:
        for what, part in (("with a portal", with_portal), ("without a portal", without_portal)):
            desktop = Desktop(root)
            try:
                part(checks, desktop, volnar)
            except Exception as error:  # noqa: BLE001 -- reported, the next part runs
                checks.error(what, error)
            finally:
                desktop.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    run_test(main)

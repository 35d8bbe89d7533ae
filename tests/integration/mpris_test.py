#!/usr/bin/python3
"""The desktop's media controls (MPRIS 2) of the real program, driven by playerctl and read with
dbus-monitor on the session bus of a private desktop, as a sound applet or media keys would.

    /usr/bin/python3 tests/integration/mpris_test.py build/volnar

A local Icecast server sends two mounts; the first announces "Artist One - Song One", set through
the server's admin interface. The program gets both as its station list from a local update
server and starts the first with "-play". Then: the status and the metadata (title, artist,
station, address, the station picture in the cache), play-pause both ways, the volume both ways
(playerctl moves the slider, the slider moves what playerctl reads), a new song's title, each
change announced exactly once, an address opened through OpenUri and the refusal of a file
address, Previous back to the first station, Next with its "Сейчас играет: " notice, Stop, Raise,
and Quit as the orderly end (gdbus calls what playerctl 2.4 lacks). A second start with "-dx"
maps the volume both ways on the pipeline engine's own scale.
"""

import os
import subprocess
import sys
import tempfile
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import http_server  # noqa: E402
import xsession  # noqa: E402
from xsession import write_program_folder  # noqa: E402
from icecast import Icecast  # noqa: E402
from xsession import Checks, XSession, find, fresh, has_state, label_texts, name_of  # noqa: E402
from xsession import value_of, wait_until  # noqa: E402

FIRST, SECOND = "Станция Один", "Станция Два"
MOUNTS = ("/one.mp3", "/two.mp3")
ANNOUNCED = "Artist One - Song One"
MAIN_TITLE = "Volnar"
BUS_NAME = "org.mpris.MediaPlayer2.volnar"
UPDATED = "Список радиостанций обновлен"


class Monitor:
    """dbus-monitor on the player's PropertiesChanged signals; collects the changed names."""

    def __init__(self, env):
        self.lines = []
        self._popen = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='signal',interface='org.freedesktop.DBus.Properties',"
             "member='PropertiesChanged',path='/org/mpris/MediaPlayer2'"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._popen.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def text(self):
        with self._lock:
            return "\n".join(self.lines)

    def count(self, needle):
        return self.text().count(needle)

    def close(self):
        self._popen.terminate()
        self._popen.wait()


def playerctl(session, *args, check=True):
    result = subprocess.run(["playerctl", "--player=volnar", *args], env=session.env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError(f"playerctl {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def gdbus_call(session, interface_method, *args):
    return subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME,
                           "--object-path", "/org/mpris/MediaPlayer2", "--method",
                           interface_method, *args], env=session.env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def wait_player(session, what, predicate, *args):
    return wait_until(lambda: predicate(playerctl(session, *args, check=False)), what,
                      attempts=600)


def volume_slider(frame):
    return find(frame, role=xsession.pyatspi.ROLE_SLIDER, name="Громкость")


def run(checks, session, volnar, home, icecast):
    program = session.launch([volnar, "-play", FIRST], home=home)
    try:
        drive(checks, session, program, home, icecast)
    finally:
        program.stop()


def close_notice(program, expected_texts):
    box = program.wait_message_box()
    texts = label_texts(box)
    program.click(find(box, role=xsession.pyatspi.ROLE_PUSH_BUTTON))
    xsession.wait_hidden(box, "the notice to close")
    return any(t in expected_texts for t in texts), texts


def drive(checks, session, program, home, icecast):
    first_url, second_url = (icecast.url(m) for m in MOUNTS)
    # The start-up sequence goes on once the list update's notice is closed.
    close_notice(program, [UPDATED])
    main = program.wait_window(MAIN_TITLE)
    wait_player(session, "the program on the bus, playing", lambda s: s == "Playing", "status")
    checks.check("status: Playing", True)

    wait_player(session, "the announced title", lambda s: s == "Song One", "metadata",
                "xesam:title")
    checks.check("xesam:title is the song of \"Artist - Title\"", True)
    checks.equal("xesam:artist is its artist",
                 playerctl(session, "metadata", "xesam:artist"), "Artist One")
    checks.equal("xesam:album is the station", playerctl(session, "metadata", "xesam:album"), FIRST)
    checks.equal("xesam:url is the address", playerctl(session, "metadata", "xesam:url"), first_url)
    art = playerctl(session, "metadata", "mpris:artUrl")
    art_path = urllib.parse.urlparse(art).path
    checks.check("mpris:artUrl names a PNG picture in the user's cache",
                 art.startswith("file://") and art_path.startswith(os.environ["XDG_CACHE_HOME"])
                 and open(art_path, "rb").read(8) == b"\x89PNG\r\n\x1a\n", art)
    track = playerctl(session, "metadata", "mpris:trackid")
    checks.check("mpris:trackid is an object path of the program",
                 track.strip("'").startswith("/org/volnar/track/"), track)
    checks.equal("Identity", playerctl(session, "--list-all").splitlines(), ["volnar"])

    monitor = Monitor(session.env)
    try:
        wait_until(lambda: monitor.lines, "dbus-monitor to start", attempts=300)
        playerctl(session, "play-pause")
        wait_player(session, "play-pause to pause", lambda s: s == "Paused", "status")
        checks.check("play-pause pauses", True)
        playerctl(session, "play-pause")
        wait_player(session, "play-pause to play again", lambda s: s == "Playing", "status")
        checks.check("play-pause plays again", True)

        playerctl(session, "volume", "0.5")
        wait_until(lambda: value_of(fresh(volume_slider(main))) == 50,
                   "the main slider at 50", attempts=300)
        checks.check("volume 0.5 moves the main slider to 50 of 100", True)
        volume_slider(main).queryValue().currentValue = 20
        wait_player(session, "the volume read back", lambda s: s == "0.200000", "volume")
        checks.check("the slider at 20 reads as volume 0.2", True)
        icecast.set_title(MOUNTS[0], "Artist Two - Song Two")
        wait_player(session, "the next song's title", lambda s: s == "Song Two", "metadata",
                    "xesam:title")
        checks.equal("a new song on the stream: its artist",
                     playerctl(session, "metadata", "xesam:artist"), "Artist Two")
        # One more announcement after the last one counted: by then every earlier one arrived.
        playerctl(session, "volume", "0.7")
        wait_until(lambda: monitor.count("double 0.7") >= 1, "the announcement of 0.7",
                   attempts=300)
        checks.equal("Paused and Playing each announced once",
                     (monitor.count('string "Paused"'), monitor.count('string "Playing"')), (1, 1))
        checks.equal("each volume announced once",
                     [monitor.count(f"double {v}") for v in ("0.5", "0.2", "0.7")], [1, 1, 1])
        checks.equal("the new song announced once", monitor.count('string "Metadata"'), 1)
        checks.equal("no other announcements meanwhile", monitor.count("member=PropertiesChanged"), 6)
    finally:
        monitor.close()

    refused = gdbus_call(session, "org.mpris.MediaPlayer2.Player.OpenUri", "file:///etc/passwd")
    checks.check("OpenUri refuses a file address",
                 refused.returncode != 0 and "InvalidArgs" in refused.stderr, refused.stderr)
    playerctl(session, "open", second_url)
    wait_player(session, "the second station playing", lambda s: s == second_url,
                "metadata", "xesam:url")
    checks.equal("OpenUri plays the address; its station is named",
                 playerctl(session, "metadata", "xesam:album"), SECOND)
    wait_player(session, "the second station playing", lambda s: s == "Playing", "status")
    playerctl(session, "previous")
    wait_player(session, "previous to go back", lambda s: s == first_url, "metadata", "xesam:url")
    checks.check("previous goes back to the station played before", True)

    playerctl(session, "next")
    found, texts = close_notice(program, [f"Сейчас играет: {FIRST}", f"Сейчас играет: {SECOND}"])
    checks.check("next plays a random station with its notice", found, f"texts: {texts}")

    playerctl(session, "stop")
    wait_player(session, "stop", lambda s: s == "Stopped", "status")
    checks.check("stop stops", True)
    # Stopped, the close asks nothing (playing, it would say in a box what plays).
    program.close_window(main)
    wait_until(lambda: not any(name_of(w) == MAIN_TITLE and has_state(w, xsession.pyatspi.STATE_SHOWING)
                               for w in program.windows()), "the main window to hide")
    raised = gdbus_call(session, "org.mpris.MediaPlayer2.Raise")
    checks.equal("Raise answers", raised.returncode, 0)
    program.wait_window(MAIN_TITLE)
    checks.check("Raise shows the main window", True)

    # (playerctl 2.4 has no quit command.)
    checks.equal("Quit answers", gdbus_call(session, "org.mpris.MediaPlayer2.Quit").returncode, 0)
    checks.equal("Quit ends the program in order", program.wait_exit(), 0)
    checks.check("it saved its settings on the way out",
                 os.path.exists(os.path.join(home, "settings.ini")))


def pipeline_volume(checks, session, volnar, home):
    """The volume on the pipeline engine's own scale (attenuation -5000..0) maps to 0..1 as well."""
    program = session.launch([volnar, "-dx"], home=home)
    try:
        close_notice(program, [UPDATED])
        main = program.wait_window(MAIN_TITLE)
        playerctl(session, "volume", "0.5")
        wait_until(lambda: value_of(fresh(volume_slider(main))) == -2500,
                   "the main slider at -2500", attempts=300)
        checks.check("-dx: volume 0.5 moves the slider to -2500 of -5000..0", True)
        volume_slider(main).queryValue().currentValue = -1000
        wait_player(session, "the volume read back", lambda s: s == "0.800000", "volume")
        checks.check("-dx: the slider at -1000 reads as volume 0.8", True)
        checks.equal("-dx: the program ends in order", program.terminate(), 0)
    finally:
        program.stop()


def main(volnar):
    checks = Checks()
    with tempfile.TemporaryDirectory() as root:
        os.environ["XDG_CACHE_HOME"] = os.path.join(root, "cache")
        server, port = http_server.start_server(root)
        try:
            with Icecast(MOUNTS) as icecast, XSession(tray=True) as session:
                icecast.set_title(MOUNTS[0], ANNOUNCED)
                http_server.serve_station_list(
                    root, [(name, icecast.url(mount)) for name, mount in zip((FIRST, SECOND), MOUNTS)])
                home = write_program_folder(
                    root, f"[Main]\r\nDownloadStations=1\r\nShowBalloons=0\r\n"
                          f"[Server]\r\nUpdateHost=http://127.0.0.1:{port}\r\n")
                session.env["XDG_CACHE_HOME"] = os.environ["XDG_CACHE_HOME"]
                try:
                    run(checks, session, volnar, home, icecast)
                    pipeline_volume(checks, session, volnar, home)
                except Exception as error:  # noqa: BLE001 -- reported with the program's output
                    checks.error("media controls", error)
                    for program in list(session._programs):
                        print(program.output()[-3000:], flush=True)
        finally:
            server.shutdown()
    return checks.summary()


if __name__ == "__main__":
    xsession.run_test(main)

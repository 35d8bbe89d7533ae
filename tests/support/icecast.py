"""A real Icecast server for the Python integration tests: icecast2 on a free port of 127.0.0.1
with a generated configuration, fed by an ffmpeg source client (a sine tone, MP3) per mount.
The configuration is the one tests/support/Icecast.cpp writes for the C++ tests (64 KiB burst on
connect; as root, icecast2 drops to the Debian package's user, which gets the log folder).

    with Icecast(["/tone.mp3"], frequency=440) as ice:
        url = ice.url("/tone.mp3")

Everything it starts runs in a process group of its own and ends with the `with` block.
"""

import base64
import grp
import json
import os
import pwd
import secrets
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

from fixture import Fixture
from process_group import end_group

LIVE_TIMEOUT = 30.0


class IcecastError(Exception):
    """The server or a source could not be started (not a fault of the program under test)."""


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Icecast(Fixture):
    def __init__(self, mounts=("/tone.mp3",), frequency=440, bitrate_kbps=128):
        self.mounts = list(mounts)
        self.frequency = frequency
        self.bitrate_kbps = bitrate_kbps
        self.port = None
        self.dir = None
        self._server = None
        self._sources = {}

    def url(self, mount):
        return f"http://127.0.0.1:{self.port}{mount}"

    def status(self):
        """The server's status-json.xsl, parsed; None when it does not answer."""
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status-json.xsl",
                                        timeout=5) as reply:
                return json.loads(reply.read().decode("utf-8", "replace"))
        except (OSError, ValueError):
            return None

    def listeners(self, mount):
        """How many listeners the server counts on a mount (None when it does not say)."""
        status = self.status()
        sources = (status or {}).get("icestats", {}).get("source")
        if isinstance(sources, dict):
            sources = [sources]
        for source in sources or []:
            if source.get("listenurl", "").endswith(f":{self.port}{mount}"):
                return source.get("listeners")
        return None

    def set_title(self, mount, title):
        """Sets the stream title the server announces on a mount, through its admin interface
        (what a station's playout software does at every song)."""
        query = urllib.parse.urlencode({"mount": mount, "mode": "updinfo", "song": title,
                                         "charset": "UTF-8"})
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/admin/metadata?{query}")
        token = base64.b64encode(f"admin:{self._admin_password}".encode()).decode()
        request.add_header("Authorization", f"Basic {token}")
        with urllib.request.urlopen(request, timeout=10) as reply:
            body = reply.read().decode("utf-8", "replace")
        if "Metadata update successful" not in body:
            raise IcecastError(f"the title of {mount} was not set: {body}")

    def start(self):
        self.dir = tempfile.mkdtemp(prefix="volnar-icecast-")
        os.chmod(self.dir, 0o755)
        logs = os.path.join(self.dir, "log")
        os.mkdir(logs)
        self._source_password = secrets.token_hex(8)
        self._admin_password = secrets.token_hex(8)
        as_root = os.geteuid() == 0
        if as_root:
            # icecast2 refuses to run as root: it drops to the package's user.
            os.chown(logs, pwd.getpwnam("icecast2").pw_uid, grp.getgrnam("icecast").gr_gid)
        for _ in range(3):
            if self._start_server(logs, as_root):
                break
        else:
            raise IcecastError(f"icecast2 did not start; see {self.dir}")
        for mount in self.mounts:
            self._start_source(mount)
        for mount in self.mounts:
            self._wait_live(mount)

    def close(self):
        for popen in self._sources.values():
            end_group(popen)
        self._sources.clear()
        end_group(self._server)
        self._server = None
        if self.dir is not None:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

    def _start_server(self, logs, as_root):
        self.port = _free_port()
        mounts = "".join(f"<mount><mount-name>{m}</mount-name><charset>UTF-8</charset></mount>\n"
                         for m in self.mounts)
        owner = ("<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
                 if as_root else "")
        config = (
            "<icecast>\n"
            "<location>test</location><admin>test@localhost</admin><hostname>127.0.0.1</hostname>\n"
            "<limits><clients>100</clients><sources>20</sources><queue-size>524288</queue-size>"
            "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
            "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
            "<burst-size>65536</burst-size></limits>\n"
            f"<authentication><source-password>{self._source_password}</source-password>"
            f"<admin-user>admin</admin-user><admin-password>{self._admin_password}</admin-password>"
            "</authentication>\n"
            f"<listen-socket><port>{self.port}</port><bind-address>127.0.0.1</bind-address>"
            "</listen-socket>\n"
            f"{mounts}<fileserve>1</fileserve>\n"
            f"<paths><basedir>/usr/share/icecast2</basedir><logdir>{logs}</logdir>"
            "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin"
            f"</adminroot><pidfile>{logs}/icecast.pid</pidfile></paths>\n"
            "<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog>"
            "<loglevel>3</loglevel></logging>\n"
            f"<security><chroot>0</chroot>{owner}</security>\n"
            "</icecast>\n")
        path = os.path.join(self.dir, "icecast.xml")
        with open(path, "w") as f:
            f.write(config)
        os.chmod(path, 0o644)
        end_group(self._server)
        self._server = self._spawn("icecast2", ["icecast2", "-c", path])
        deadline = time.monotonic() + LIVE_TIMEOUT
        while time.monotonic() < deadline:
            if self._server.poll() is not None:
                return False  # most likely the port was taken meanwhile
            if self.status() is not None:
                return True
            time.sleep(0.05)
        return False

    def _start_source(self, mount):
        argv = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re",
                "-f", "lavfi", "-i", f"sine=frequency={self.frequency}:sample_rate=44100",
                "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", f"{self.bitrate_kbps}k",
                "-content_type", "audio/mpeg", "-f", "mp3", "-ice_name", "Volnar Test",
                f"icecast://source:{self._source_password}@127.0.0.1:{self.port}{mount}"]
        self._sources[mount] = self._spawn("ffmpeg" + mount.replace("/", "_"), argv)

    def _wait_live(self, mount):
        deadline = time.monotonic() + LIVE_TIMEOUT
        while time.monotonic() < deadline:
            if self.listeners(mount) is not None:
                return
            if self._sources[mount].poll() is not None:
                break
            time.sleep(0.05)
        raise IcecastError(f"mount {mount} did not go live; see {self.dir}")

    def _spawn(self, name, argv):
        log = open(os.path.join(self.dir, f"{name}.log"), "ab")
        try:
            return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
        finally:
            log.close()

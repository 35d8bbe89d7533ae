"""A live HLS radio station for the Python integration tests: `ffmpeg -re -f hls` writes a sliding
window of one-second segments into a folder, one variant per bit rate, each variant a sine tone of
its own frequency (so that what is heard tells which variant plays), under a master playlist;
tests/support/http_server.py serves the folder.

    with HlsStation(os.path.join(root, "hls", "aac"), codec="aac") as station:
        server, port = http_server.start_server(root)
        station.watch(server)          # counts requests, injects a missing segment
        url = f"http://127.0.0.1:{port}/hls/aac/master.m3u8"

VARIANTS lists (bit rate in kbit/s, tone in Hz); the master names them v0, v1, ... in that order
(v0/index.m3u8 and its segments v0/seg00012.ts). Segments are MPEG-TS with AAC or MP3, as most HLS
radio sends them.

Start-up waits until every variant's playlist lists MIN_SEGMENTS segments, however long a busy
machine makes that take (bounded only by START_TIMEOUT, which stops a hang). The encoder runs in a
process group of its own and ends with the `with` block.

Faults (set before the player starts): `drop_segment(variant, nth)` makes the nth segment of that
variant the player asks for (counting from 1), whichever number it has, missing for good: every
request for it is answered 404. What happened is in `dropped` (the path) and
`segments_after_drop(variant)`.

PackedAudioStation is a live station of another kind, written by this process itself: one media
playlist of "packed audio" segments (.aac: ADTS frames after an ID3v2 tag, as Apple's HLS sends
audio without MPEG-TS). Each segment's tag carries Apple's PRIV timestamp and the song title
(TIT2) set with `set_title`, which applies from the next segment written.

    with PackedAudioStation(os.path.join(root, "hls", "packed"), "Song") as station:
        url = f"http://127.0.0.1:{port}/hls/packed/index.m3u8"
        station.set_title("Next song")

With container="ts" the same station sends MPEG-TS segments instead (.ts), with the title as
Apple's "timed metadata": a second elementary stream of ID3 tags (stream type 0x15, described as
ID3 by a metadata descriptor) beside the AAC one, whose PES packet at the start of each segment
holds a tag with TIT2. FFmpeg's muxer cannot take such a stream from the command line, so this
module writes the transport stream itself (see _TransportStream).
"""

import os
import re
import shutil
import struct
import subprocess
import threading
import time
import urllib.parse

import http_server
from fixture import Fixture
from process_group import end_group

VARIANTS = [(64, 330), (128, 440), (256, 550)]
CODECS = {"aac": ["-c:a", "aac"], "mp3": ["-c:a", "libmp3lame"]}
MIN_SEGMENTS = 4
START_TIMEOUT = 120.0
POLL_INTERVAL = 0.1
_SEGMENT = re.compile(r"/v(\d+)/seg(\d+)\.ts$")


class HlsError(Exception):
    """The encoder could not be started (not a fault of the program under test)."""


class HlsStation(Fixture):
    def __init__(self, folder, codec="aac", variants=VARIANTS):
        self.folder = folder
        self.codec = codec
        self.variants = list(variants)
        self._popen = None
        self._log_path = os.path.join(os.path.dirname(folder), os.path.basename(folder) + ".log")
        self._lock = threading.Lock()
        self._drop = None          # (variant, nth) to answer with 404 once
        self._first = {}           # variant -> segment numbers asked for, in order
        self.dropped = None        # the path answered with 404
        self.requests = []         # every path asked for under the folder, in order
        self.gone = []             # paths asked for after the encoder had deleted them

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        argv = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "warning"]
        for _, frequency in self.variants:
            argv += ["-re", "-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate=44100"]
        for index in range(len(self.variants)):
            argv += ["-map", f"{index}:a"]
        argv += CODECS[self.codec] + ["-ac", "2", "-ar", "44100"]
        for index, (kbps, _) in enumerate(self.variants):
            argv += [f"-b:a:{index}", f"{kbps}k"]
        argv += ["-f", "hls", "-hls_time", "1", "-hls_list_size", "5",
                 "-hls_flags", "delete_segments+independent_segments",
                 # Segments stay on the server a while after leaving the list, as on a CDN: a
                 # player that starts slowly on a busy machine still finds the ones it was given.
                 "-hls_delete_threshold", "10",
                 "-master_pl_name", "master.m3u8",
                 "-var_stream_map", " ".join(f"a:{i}" for i in range(len(self.variants))),
                 "-hls_segment_filename", os.path.join(self.folder, "v%v", "seg%05d.ts"),
                 os.path.join(self.folder, "v%v", "index.m3u8")]
        with open(self._log_path, "ab") as log:
            self._popen = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                           start_new_session=True)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self._popen.poll() is not None:
                raise HlsError(f"ffmpeg ended:\n{self.log()}")
            if os.path.isfile(os.path.join(self.folder, "master.m3u8")) and all(
                    len(self.segments(i)) >= MIN_SEGMENTS for i in range(len(self.variants))):
                return
            time.sleep(POLL_INTERVAL)
        raise HlsError(f"no {MIN_SEGMENTS} segments within {START_TIMEOUT:.0f} s:\n{self.log()}")

    def close(self):
        end_group(self._popen)
        self._popen = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def log(self):
        try:
            with open(self._log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""

    def segments(self, variant):
        """The segment names variant's playlist lists now."""
        try:
            with open(os.path.join(self.folder, f"v{variant}", "index.m3u8")) as f:
                return [line.strip() for line in f if line.strip().endswith(".ts")]
        except OSError:
            return []

    def variant_of(self, kbps):
        return next(i for i, (rate, _) in enumerate(self.variants) if rate == kbps)

    # Serving.

    def watch(self, server):
        """Routes the server's requests under this folder through the station (counted, faults
        injected); the server's root must contain the folder."""
        prefix = "/" + os.path.relpath(self.folder, server.root).replace(os.sep, "/") + "/"
        with _STATIONS_LOCK:
            _STATIONS[prefix] = self
        http_server.prefix_route(prefix)(_serve)

    def drop_segment(self, variant, nth):
        with self._lock:
            self._drop = (variant, nth)
            self.dropped = None
            self._first.clear()

    def asked(self, path_suffix):
        """How many requests ended in path_suffix."""
        with self._lock:
            return sum(1 for path in self.requests if path.endswith(path_suffix))

    def segments_after_drop(self, variant):
        """How many segments of variant after the dropped one the player has asked for."""
        with self._lock:
            if self.dropped is None:
                return 0
            dropped = int(_SEGMENT.search(self.dropped).group(2))
            return sum(1 for n in self._first.get(variant, []) if n > dropped)

    def _answer_missing(self, path):
        """Records the request; whether it is the segment to answer with 404."""
        with self._lock:
            self.requests.append(path)
            match = _SEGMENT.search(path)
            if match is None:
                return False
            if path == self.dropped:
                return True
            variant, number = int(match.group(1)), int(match.group(2))
            asked = self._first.setdefault(variant, [])
            if number not in asked:
                asked.append(number)
            if (self._drop is not None and self.dropped is None and self._drop[0] == variant
                    and len(asked) >= self._drop[1]):
                self.dropped = path
                return True
            return False


_STATIONS = {}
_STATIONS_LOCK = threading.Lock()


def _serve(req, query):
    path = urllib.parse.unquote(urllib.parse.urlsplit(req.path).path)
    with _STATIONS_LOCK:
        station = next((s for prefix, s in _STATIONS.items() if path.startswith(prefix)), None)
    if station is not None and station._answer_missing(path):
        req.send_html(404, "Not Found")
        return
    if station is not None and not os.path.isfile(os.path.join(req.server.root, path.lstrip("/"))):
        with station._lock:
            station.gone.append(path)
    req._serve_file(path)


# Packed audio.

PACKED_RATE = 44100
PACKED_SAMPLES_PER_FRAME = 1024
PACKED_FRAMES_PER_SEGMENT = 43      # about one second
PACKED_LIST_SIZE = 5
PACKED_SOURCE_SECONDS = 10          # of tone, sent over and over
_APPLE_TIMESTAMP_OWNER = b"com.apple.streaming.transportStreamTimestamp\0"


def _syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def _id3_frame(frame_id, body):
    """An ID3v2.4 frame (its size syncsafe, no flags)."""
    return frame_id.encode("ascii") + _syncsafe(len(body)) + b"\0\0" + body


def id3_tag(title, pts_90khz=None):
    """An ID3v2.4 tag as Apple's packed audio starts each segment with: the 33-bit MPEG time
    stamp of the segment's first sample (PRIV, when given) and, when given, the song title
    (TIT2, UTF-8)."""
    body = b""
    if pts_90khz is not None:
        body += _id3_frame("PRIV", _APPLE_TIMESTAMP_OWNER
                           + struct.pack(">Q", pts_90khz & ((1 << 33) - 1)))
    if title:
        body += _id3_frame("TIT2", b"\x03" + title.encode("utf-8"))
    return b"ID3\x04\x00\x00" + _syncsafe(len(body)) + body


def adts_frames(data):
    """The ADTS frames of data, each with its header."""
    frames = []
    at = 0
    while at + 7 <= len(data) and data[at] == 0xFF and data[at + 1] & 0xF0 == 0xF0:
        length = ((data[at + 3] & 0x03) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        if length < 7 or at + length > len(data):
            break
        frames.append(data[at:at + length])
        at += length
    return frames


class PackedAudioStation(Fixture):
    def __init__(self, folder, title="", tone_hz=440, container="aac"):
        self.folder = folder
        self.tone_hz = tone_hz
        self.container = container
        self._transport = _TransportStream()
        self._title = title
        self._frames = []
        self._next = 0                 # number of the next segment
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = None

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        source = os.path.join(self.folder, "source.adts")
        encoded = subprocess.run(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
             "-i", f"sine=frequency={self.tone_hz}:sample_rate={PACKED_RATE}",
             "-t", str(PACKED_SOURCE_SECONDS), "-ac", "2", "-c:a", "aac", "-b:a", "128k",
             "-f", "adts", source], stdin=subprocess.DEVNULL, capture_output=True,
            timeout=START_TIMEOUT)
        if encoded.returncode != 0:
            raise HlsError(f"ffmpeg could not encode the tone:\n{encoded.stderr.decode()}")
        with open(source, "rb") as f:
            self._frames = adts_frames(f.read())
        os.remove(source)
        if len(self._frames) < PACKED_FRAMES_PER_SEGMENT:
            raise HlsError("ffmpeg wrote too few ADTS frames")
        for _ in range(MIN_SEGMENTS):
            self._add_segment()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
            self._thread = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def set_title(self, title):
        """The title the next segments carry."""
        with self._lock:
            self._title = title

    def _run(self):
        # Paced as a live encoder is: a segment each segment's duration.
        seconds = PACKED_FRAMES_PER_SEGMENT * PACKED_SAMPLES_PER_FRAME / PACKED_RATE
        due = time.monotonic()
        while True:
            due += seconds
            if self._stop.wait(max(0.0, due - time.monotonic())):
                return
            self._add_segment()

    def _add_segment(self):
        number = self._next
        self._next += 1
        first = number * PACKED_FRAMES_PER_SEGMENT
        frames = [self._frames[(first + i) % len(self._frames)]
                  for i in range(PACKED_FRAMES_PER_SEGMENT)]
        with self._lock:
            title = self._title
        pts = first * PACKED_SAMPLES_PER_FRAME * 90000 // PACKED_RATE
        if self.container == "ts":
            data = self._transport.segment(id3_tag(title), frames, pts)
        else:
            data = id3_tag(title, pts) + b"".join(frames)
        _write_atomically(os.path.join(self.folder, f"seg{number:05d}.{self.container}"), data)
        oldest = max(0, self._next - PACKED_LIST_SIZE)
        seconds = PACKED_FRAMES_PER_SEGMENT * PACKED_SAMPLES_PER_FRAME / PACKED_RATE
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:1",
                 f"#EXT-X-MEDIA-SEQUENCE:{oldest}"]
        for n in range(oldest, self._next):
            lines += [f"#EXTINF:{seconds:.5f},", f"seg{n:05d}.{self.container}"]
        _write_atomically(os.path.join(self.folder, "index.m3u8"),
                          ("\n".join(lines) + "\n").encode("ascii"))


def _write_atomically(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


# MPEG-TS with timed ID3 (ISO/IEC 13818-1 and Apple's "Timed Metadata for HTTP Live Streaming").

_TS_PACKET = 188
_PMT_PID = 0x1000
_AUDIO_PID = 0x100
_ID3_PID = 0x101
_ID3_FOURCC = b"ID3 "


def _crc32_mpeg(data):
    """The CRC of PSI sections: polynomial 0x04C11DB7, no reflection, start 0xFFFFFFFF."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def _section(table_id, table_id_extension, body):
    """A long-form PSI section (version 0, one section) around body, with its CRC."""
    rest = struct.pack(">HBBB", table_id_extension, 0xC1, 0, 0) + body
    head = struct.pack(">BH", table_id, 0xB000 | (len(rest) + 4))
    section = head + rest
    return section + struct.pack(">I", _crc32_mpeg(section))


def _pts_field(pts):
    """A PES header's 5-byte PTS (prefix 0010, marker bits set)."""
    pts &= (1 << 33) - 1
    return bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, 0x01 | ((pts >> 14) & 0xFE),
                  (pts >> 7) & 0xFF, 0x01 | ((pts << 1) & 0xFE)])


def _pes(stream_id, pts, payload):
    """A PES packet: data aligned, with a PTS."""
    header = bytes([0x84, 0x80, 5]) + _pts_field(pts)
    return b"\0\0\1" + bytes([stream_id]) + struct.pack(">H", len(header) + len(payload)) \
        + header + payload


class _TransportStream:
    """Writes segments of one program: AAC (ADTS, stream type 0x0F) on one PID and ID3 tags
    (stream type 0x15) on another. Continuity counters run on from segment to segment."""

    def __init__(self):
        self._counters = {}

    def segment(self, tag, frames, pts):
        """PAT, PMT, the tag at pts, then each ADTS frame in a PES of its own."""
        out = [self._packets(0, b"\0" + self._pat()), self._packets(_PMT_PID, b"\0" + self._pmt()),
               self._packets(_ID3_PID, _pes(0xBD, pts, tag))]
        for i, frame in enumerate(frames):
            frame_pts = pts + i * PACKED_SAMPLES_PER_FRAME * 90000 // PACKED_RATE
            out.append(self._packets(_AUDIO_PID, _pes(0xC0, frame_pts, frame),
                                     pcr=frame_pts if i == 0 else None))
        return b"".join(out)

    @staticmethod
    def _pat():
        return _section(0x00, 1, struct.pack(">HH", 1, 0xE000 | _PMT_PID))

    @staticmethod
    def _pmt():
        # Where the program's metadata is (metadata pointer descriptor, tag 0x25) and what the
        # ID3 stream holds (metadata descriptor, tag 0x26): ID3 in both format fields.
        formats = b"\xff\xff" + _ID3_FOURCC + b"\xff" + _ID3_FOURCC
        # Service 0; no locator record, carried in this stream's own program (number 1).
        pointer = formats + b"\x00\x1f" + struct.pack(">H", 1)
        pointer = bytes([0x25, len(pointer)]) + pointer
        # Service 0; no decoder configuration, no DSM-CC.
        metadata = formats + b"\x00\x0f"
        metadata = bytes([0x26, len(metadata)]) + metadata
        streams = (struct.pack(">BHH", 0x0F, 0xE000 | _AUDIO_PID, 0xF000)
                   + struct.pack(">BHH", 0x15, 0xE000 | _ID3_PID, 0xF000 | len(metadata))
                   + metadata)
        body = struct.pack(">HH", 0xE000 | _AUDIO_PID, 0xF000 | len(pointer)) + pointer + streams
        return _section(0x02, 1, body)

    def _packets(self, pid, data, pcr=None):
        """data cut into TS packets of pid, the first one starting a unit (with pcr in its
        adaptation field when given); the last one filled up with the adaptation field's
        stuffing."""
        packets = []
        first = True
        while first or data:
            fields = b""  # the adaptation field after its length byte
            if first and pcr is not None:
                base = pcr & ((1 << 33) - 1)
                # Random access point, PCR: 33 bits of base, 6 reserved, 9 of extension (0).
                fields = bytes([0x50]) + struct.pack(">IH", base >> 1,
                                                     ((base & 1) << 15) | 0x7E00)
            has_field = bool(fields)
            room = _TS_PACKET - 4 - (1 + len(fields) if has_field else 0)
            if len(data) < room:
                if not has_field:
                    has_field = True
                    room -= 1               # the length byte
                    if room > len(data):
                        fields = b"\x00"   # no flags
                        room -= 1
                fields += b"\xff" * (room - len(data))
                room = len(data)
            payload, data = data[:room], data[room:]
            counter = self._counters.get(pid, 0)
            self._counters[pid] = (counter + 1) & 0x0F
            header = struct.pack(">BHB", 0x47, (0x4000 if first else 0) | pid,
                                 (0x30 if has_field else 0x10) | counter)
            packet = header + (bytes([len(fields)]) + fields if has_field else b"") + payload
            assert len(packet) == _TS_PACKET
            packets.append(packet)
            first = False
        return b"".join(packets)

#!/bin/sh
# Plays one local Icecast stream (a sine tone, MP3 128 kbit/s, started here with icecast2 and
# ffmpeg) through the pipeline engine (pipeline_driver, null device), through ffplay (SDL's dummy
# audio driver) and through `ffmpeg -re -f null` (decoding alone: the floor), each for SECONDS,
# and prints CPU seconds, peak RSS, the time to the first sample and their ratios. Then it plays
# the stream once more through the driver while busy loops keep every core occupied and counts
# the underruns.
#
#   bench/pipeline_vs_ffplay.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD_DIR=${1:-build}
SECONDS_TO_PLAY=${2:-60}
DRIVER="$BUILD_DIR/bench/pipeline_driver"
[ -x "$DRIVER" ] || { echo "build $DRIVER first" >&2; exit 2; }
command -v ffplay >/dev/null || { echo "ffplay missing (package ffmpeg)" >&2; exit 2; }

. "$(cd "$(dirname "$0")" && pwd)/icecast.sh"
WORK=$(mktemp -d)
BUSY_PIDS=""
cleanup() {
  for pid in $BUSY_PIDS; do kill -TERM "$pid" 2>/dev/null || true; done
  bench_cleanup
}
trap cleanup EXIT INT TERM
bench_icecast_start
bench_icecast_source /bench.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
bench_icecast_wait /bench.mp3
URL="http://127.0.0.1:$PORT/bench.mp3"

# Runs a program for at most SECONDS and prints "cpu_s peak_rss_kib first_sample_ms" for it:
# CPU and memory from the kernel's accounting of the child, the first sample from the moment its
# status output first shows a playing clock (the driver reports its own).
measure() {
  python3 - "$SECONDS_TO_PLAY" "$@" <<'PY'
import os, re, subprocess, sys, time, signal
seconds = float(sys.argv[1]); kind = sys.argv[2]; argv = sys.argv[3:]
start = time.monotonic()
proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
os.set_blocking(proc.stdout.fileno(), False)
first = None; out = b""; buf = b""
# ffplay:  "   1.23 A-V: ..." / "   1.23 M-A: ..." (nan until audio plays);
# ffmpeg:  "size=N/A time=00:00:01.23 bitrate=N/A speed=1x".
playing = re.compile(rb"^\s*(\d+\.\d+) [AM]-|time=(\d\d):(\d\d):(\d\d\.\d+)")
deadline = start + seconds
while True:
    try:
        chunk = os.read(proc.stdout.fileno(), 65536)
    except BlockingIOError:
        chunk = None
    if chunk == b"":
        break
    if chunk:
        buf += chunk
        parts = re.split(rb"[\r\n]", buf)
        buf = parts.pop()
        for line in parts:
            out += line + b"\n"
            m = playing.search(line)
            if first is None and m:
                clock = float(m.group(1)) if m.group(1) else (
                    int(m.group(2)) * 3600 + int(m.group(3)) * 60 + float(m.group(4)))
                if clock > 0:
                    first = (time.monotonic() - start) * 1000
    else:
        time.sleep(0.005)
    if kind != "driver" and time.monotonic() > deadline and proc.poll() is None:
        proc.send_signal(signal.SIGINT)
        deadline = float("inf")
_, status, usage = os.wait4(proc.pid, 0)
out += buf
if kind == "driver":
    sys.stderr.write(out.decode(errors="replace"))
    m = re.search(rb"first_sample_from_start_ms (\S+)", out)
    first = float(m.group(1)) if m else -1
    underruns = re.search(rb"underruns (\d+)", out)
    print(f"{usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {first:.1f} "
          f"{underruns.group(1).decode() if underruns else -1}")
else:
    print(f"{usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} "
          f"{first if first is not None else -1:.1f} -1")
PY
}

# Let the server gather its whole burst, so that every player starts from the same backlog.
sleep 5
echo "stream: $URL, $SECONDS_TO_PLAY s each"
OURS=$(measure driver "$DRIVER" "$URL" "$SECONDS_TO_PLAY" 2>"$WORK/ours.err")
FFPLAY=$(measure peer ffplay -hide_banner -nodisp -autoexit -stats -formatprobesize 32768 "$URL")
FLOOR=$(measure peer ffmpeg -hide_banner -nostdin -stats -stats_period 0.02 -re -i "$URL" -f null -)

# Busy loops of our own, one per core, at normal priority.
for _ in $(seq 1 "$(nproc)"); do
  sh -c 'while :; do :; done' &
  BUSY_PIDS="$BUSY_PIDS $!"
done
LOADED=$(measure driver "$DRIVER" "$URL" "$SECONDS_TO_PLAY" 2>"$WORK/loaded.err")
for pid in $BUSY_PIDS; do kill -TERM "$pid" 2>/dev/null || true; done
BUSY_PIDS=""
cat "$WORK/ours.err" "$WORK/loaded.err" | grep -v '^\(first_\|cpu_s\|peak_rss\|underruns\)' || true

awk -v ours="$OURS" -v ffplay="$FFPLAY" -v floor="$FLOOR" -v loaded="$LOADED" 'BEGIN {
  split(ours, o, " "); split(ffplay, p, " "); split(floor, f, " "); split(loaded, l, " ");
  printf "                          ours     ffplay  ffmpeg-null\n";
  printf "cpu seconds            %7.2f   %7.2f   %7.2f\n", o[1], p[1], f[1];
  printf "peak RSS MiB           %7.1f   %7.1f   %7.1f\n", o[2] / 1024, p[2] / 1024, f[2] / 1024;
  printf "first sample ms        %7.0f   %7.0f   %7.0f   (from process start)\n", o[3], p[3], f[3];
  printf "underruns, cores busy  %7d       n/a       n/a\n", l[4];
  printf "\n";
  printf "cpu vs ffmpeg-null     %7.2f   (aim: at most 1.25)\n", (f[1] > 0 ? o[1] / f[1] : 0);
  printf "cpu vs ffplay          %7.2f\n", (p[1] > 0 ? o[1] / p[1] : 0);
  printf "peak RSS vs ffplay     %7.2f   (aim: at most 1)\n", (p[2] > 0 ? o[2] / p[2] : 0);
  printf "underruns, cores busy  %7d   (aim: 0)\n", l[4];
}'

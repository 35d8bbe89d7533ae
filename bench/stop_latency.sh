#!/bin/sh
# How long Stop(false) and Pause/Resume keep the calling (UI) thread when the station misbehaves,
# and what the device plays during a stall: pipeline_driver built from the tree as it is (AFTER)
# and, when given, from an older tree (BEFORE), against the tests' fault-injecting server
# (tests/support/http_server.py with tests/engine/support/stream_faults.py) on 127.0.0.1.
#
#   bench/stop_latency.sh AFTER_DRIVER [BEFORE_DRIVER] [REPEATS]
#
# Cases (the reader's MaxWaitMilliseconds is 10000, as the main window sets it):
#   stall      3 s of a tone, then the server keeps the connection and sends nothing;
#              Stop 5 s after the run started (2 s into the stall)
#   stall+run  the same, the stream opened by the run on the worker (as the playback adapter does)
#   pause      Pause, then Resume, 5 s into the same stall (Stop at 6 s)
#   hang       the server accepts and never answers; the run opens; Stop 1 s after Run
#   hang+pause the same; Pause and Resume 1 s after Run, Stop at 1.5 s
#   loop       seconds of sound the device played in 5 s of stall (WAV capture): 0 is silence,
#              anything else is the ring's old audio played round and round
# Each time is the median of REPEATS runs (default 3), in milliseconds.
#
# Measured on the engine1 branch (2 cores, null device, 5 runs each), before = 399c2fb:
#                stall stall+run    pause/resume      hang  hang:pause/res loop_s
#   before      7795.2    7889.8      7742.2/0.0    9013.1      9011.9/0.0   9.36
#   after         45.3      27.7        10.6/0.0       1.2         0.0/0.0   0.00
set -eu

AFTER=${1:?usage: bench/stop_latency.sh AFTER_DRIVER [BEFORE_DRIVER] [REPEATS]}
BEFORE=${2:-}
REPEATS=${3:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$SERVER_PID" ] && wait "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 \
    -ac 2 -c:a libmp3lame -b:a 128k "$WORK/tone.mp3"
mkfifo "$WORK/stdin"
"$PYTHON" "$ROOT/tests/support/http_server.py" --root "$WORK" \
    --plugin "$ROOT/tests/engine/support/stream_faults.py" --exit-with-stdin \
    <"$WORK/stdin" >"$WORK/port" &
SERVER_PID=$!
exec 3>"$WORK/stdin"
for _ in $(seq 100); do
    grep -q PORT "$WORK/port" 2>/dev/null && break
    sleep 0.1
done
PORT=$(awk '/PORT/ {print $2}' "$WORK/port")
BASE="http://127.0.0.1:$PORT"
STALL="$BASE/stream/stall?file=tone.mp3&after=48000"
HANG="$BASE/fault/hang"

# median KEY DRIVER ARGS...: the median of KEY over REPEATS runs.
median() {
    key=$1
    driver=$2
    shift 2
    for _ in $(seq "$REPEATS"); do
        VOLNAR_SOUND_DEVICE=null "$driver" "$@" 2>/dev/null | awk -v k="$key" '$1 == k {print $2}'
    done | sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'
}

# Seconds of sound in a capture past its first SKIP seconds (16-bit stereo WAV).
sounding() {
    "$PYTHON" - "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"data") + 8
samples = struct.unpack("<%dh" % ((len(data) - at) // 2), data[at:at + (len(data) - at) // 2 * 2])
rate = 44100 * 2
skip = int(float(sys.argv[2]) * rate)
loud = sum(1 for s in samples[skip:] if s != 0)
print("%.2f" % (loud / rate))
EOF
}

loop_seconds() {
    driver=$1
    VOLNAR_SOUND_DEVICE="wav:$WORK/capture.wav" "$driver" "$STALL" 30 --stop-at 8200 \
        >/dev/null 2>&1 || true
    # The tone is 3 s long and starts playing within a few hundred milliseconds.
    sounding "$WORK/capture.wav" 3.4
}

measure() {
    driver=$1
    printf '%s' "$(median stop_ms "$driver" "$STALL" 30 --stop-at 5000)"
    printf ' %s' "$(median stop_ms "$driver" "$STALL" 30 --run-opens --stop-at 5000)"
    printf ' %s/%s' "$(median pause_ms "$driver" "$STALL" 30 --pause-at 5000 --stop-at 6000)" \
        "$(median resume_ms "$driver" "$STALL" 30 --pause-at 5000 --stop-at 6000)"
    printf ' %s' "$(median stop_ms "$driver" "$HANG" 30 --run-opens --stop-at 1000)"
    printf ' %s/%s' \
        "$(median pause_ms "$driver" "$HANG" 30 --run-opens --pause-at 1000 --stop-at 1500)" \
        "$(median resume_ms "$driver" "$HANG" 30 --run-opens --pause-at 1000 --stop-at 1500)"
    printf ' %s\n' "$(loop_seconds "$driver")"
}

printf '%-8s %9s %9s %15s %9s %15s %6s\n' "" "stall" "stall+run" "pause/resume" "hang" \
    "hang:pause/res" "loop_s"
if [ -n "$BEFORE" ]; then
    # shellcheck disable=SC2046
    printf '%-8s %9s %9s %15s %9s %15s %6s\n' before $(measure "$BEFORE")
fi
# shellcheck disable=SC2046
printf '%-8s %9s %9s %15s %9s %15s %6s\n' after $(measure "$AFTER")

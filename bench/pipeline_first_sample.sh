#!/bin/sh
# Time to the first sample, per stream format, for the pipeline engine (pipeline_driver: the
# stream opens on the output's worker, as in the program) beside `ffplay -nodisp -autoexit` on
# the same local Icecast mounts (MP3, AAC, Ogg Vorbis, Opus), printed as medians of RUNS starts
# and their ratios. Both are timed from their process start: ours to the first PCM the output
# takes into its ring, ffplay to the first positive audio clock of its -stats line (SDL's dummy
# audio driver for both). ffplay gets the probe limits our reader uses (32 KiB, 0.5 s): with its
# own (5 MB, 5 s) an MP3 station takes it about 5 s to sound.
#
#   bench/pipeline_first_sample.sh [BUILD_DIR] [RUNS]
#
# Aim: every ratio at most 1.3.
set -eu
BUILD_DIR=${1:-build}
RUNS=${2:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
DRIVER="$BUILD_DIR/bench/pipeline_driver"
[ -x "$DRIVER" ] || { echo "build $DRIVER first" >&2; exit 2; }
command -v ffplay >/dev/null || { echo "ffplay missing (package ffmpeg)" >&2; exit 2; }
. "$HERE/icecast.sh"

WORK=$(mktemp -d)
trap bench_cleanup EXIT INT TERM
bench_icecast_start
bench_icecast_source /m.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
bench_icecast_source /a.aac 44100 -c:a aac -b:a 96k -content_type audio/aac -f adts
bench_icecast_source /v.ogg 44100 -c:a libvorbis -b:a 96k -content_type audio/ogg -f ogg
bench_icecast_source /o.opus 48000 -c:a libopus -b:a 64k -content_type audio/ogg -f ogg
bench_icecast_wait /m.mp3 /a.aac /v.ogg /o.opus
export SDL_AUDIODRIVER=dummy

printf "%-8s %12s %12s %7s\n" mount "ours ms" "ffplay ms" ratio
for mount in /m.mp3 /a.aac /v.ogg /o.opus; do
  url="http://127.0.0.1:$PORT$mount"
  : >"$WORK/ours.ms"
  : >"$WORK/peer.ms"
  for _ in $(seq 1 "$RUNS"); do
    "$DRIVER" "$url" 3 --run-opens 2>/dev/null |
      awk '$1 == "first_sample_from_start_ms" && $2 > 0 { print $2 }' >>"$WORK/ours.ms" || true
    python3 "$HERE/first_clock.py" 10 ffplay -hide_banner -nodisp -autoexit -stats \
      -probesize 32768 -analyzeduration 500000 "$url" |
      awk '$1 > 0' >>"$WORK/peer.ms" || true
  done
  ours=$(bench_median <"$WORK/ours.ms")
  peer=$(bench_median <"$WORK/peer.ms")
  printf "%-8s %12s %12s %7s\n" "$mount" "$ours" "$peer" "$(bench_ratio "$ours" "$peer")"
done

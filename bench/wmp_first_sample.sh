#!/bin/sh
# Time to the first sample at the sink, per stream format, for our media player control
# (wmp_driver) beside `gst-launch-1.0 playbin` on the same local Icecast mounts (MP3, AAC, Ogg
# Vorbis, Opus, and MP3 on a mount without an extension), printed as ratios. Both play to
# "fakesink sync=true", and both are timed by the same line of GStreamer's own log: basesink's
# first "rendering object", the first sample the sink plays after its clock said so. The origin
# is the URL write for ours, the first state change of the pipeline for gst-launch-1.0 (the
# moment it hands the address over); the median of RUNS starts is compared.
#
#   bench/wmp_first_sample.sh [BUILD_DIR] [RUNS]
#
# Aim: every ratio at most 1.3. Also prints the starts that stalled for buffering afterwards.
set -eu
BUILD_DIR=${1:-build}
RUNS=${2:-5}
DRIVER="$BUILD_DIR/bench/wmp_driver"
SINK="fakesink sync=true"
[ -x "$DRIVER" ] || { echo "build $DRIVER first" >&2; exit 2; }
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing (gstreamer1.0-tools)" >&2; exit 2; }

. "$(cd "$(dirname "$0")" && pwd)/icecast.sh"
WORK=$(mktemp -d)
trap bench_cleanup EXIT INT TERM
bench_icecast_start
bench_icecast_source /m.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
bench_icecast_source /a.aac 44100 -c:a aac -b:a 96k -content_type audio/aac -f adts
bench_icecast_source /v.ogg 44100 -c:a libvorbis -b:a 96k -content_type audio/ogg -f ogg
bench_icecast_source /o.opus 48000 -c:a libopus -b:a 64k -content_type audio/ogg -f ogg
bench_icecast_source /live 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
bench_icecast_wait /m.mp3 /a.aac /v.ogg /o.opus /live

# ms between two GStreamer log time stamps (h:mm:ss.nnnnnnnnn).
log_ms() {
  awk -v a="$1" -v b="$2" 'function s(t, p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    BEGIN { printf "%.1f", (s(b) - s(a)) * 1000 }'
}

printf "%-8s %12s %12s %7s %7s\n" mount "ours ms" "gst-launch" ratio stalls
for mount in /m.mp3 /a.aac /v.ogg /o.opus /live; do
  url="http://127.0.0.1:$PORT$mount"
  : >"$WORK/ours.ms"
  : >"$WORK/peer.ms"
  stalls=0
  for _ in $(seq 1 "$RUNS"); do
    VOLNAR_GST_AUDIOSINK="$SINK" "$DRIVER" "$url" 6 >"$WORK/ours.out" 2>"$WORK/ours.err" || true
    awk '$1 == "first_sample_ms" { print $2 }' "$WORK/ours.out" >>"$WORK/ours.ms"
    stalls=$((stalls + $(awk '$1 == "stalls" { print $2 }' "$WORK/ours.out")))

    GST_DEBUG_NO_COLOR=1 GST_DEBUG="GST_STATES:4,basesink:5" GST_DEBUG_FILE="$WORK/peer.log" \
      timeout -s INT 6 gst-launch-1.0 -q playbin uri="$url" audio-sink="$SINK" >/dev/null 2>&1 || true
    origin=$(awk '$5 == "GST_STATES" { print $1; exit }' "$WORK/peer.log")
    render=$(awk '$5 == "basesink" && /rendering object/ { print $1; exit }' "$WORK/peer.log")
    if [ -n "$origin" ] && [ -n "$render" ]; then
      log_ms "$origin" "$render" >>"$WORK/peer.ms"
      echo >>"$WORK/peer.ms"
    fi
  done
  ours=$(bench_median <"$WORK/ours.ms")
  peer=$(bench_median <"$WORK/peer.ms")
  ratio=$(bench_ratio "$ours" "$peer")
  printf "%-8s %12s %12s %7s %7s\n" "$mount" "$ours" "$peer" "$ratio" "$stalls"
done

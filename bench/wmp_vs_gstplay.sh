#!/bin/sh
# Plays one local Icecast stream (MP3 128 kbit/s, started here with icecast2 and ffmpeg) through our
# media player control (wmp_driver) and through gst-play-1.0, each for SECONDS, and prints CPU
# seconds, peak RSS and their ratios. Audio goes to "fakesink sync=true" for both, so that the
# numbers do not depend on a sound device.
#
#   bench/wmp_vs_gstplay.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD_DIR=${1:-build}
SECONDS_TO_PLAY=${2:-60}
DRIVER="$BUILD_DIR/bench/wmp_driver"
SINK="fakesink sync=true"
[ -x "$DRIVER" ] || { echo "build $DRIVER first" >&2; exit 2; }
command -v gst-play-1.0 >/dev/null || { echo "gst-play-1.0 missing (gstreamer1.0-plugins-base-apps)" >&2; exit 2; }

. "$(cd "$(dirname "$0")" && pwd)/icecast.sh"
WORK=$(mktemp -d)
trap bench_cleanup EXIT INT TERM
bench_icecast_start
bench_icecast_source /bench.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
bench_icecast_wait /bench.mp3
URL="http://127.0.0.1:$PORT/bench.mp3"

echo "stream: $URL, $SECONDS_TO_PLAY s each"
VOLNAR_GST_AUDIOSINK="$SINK" /usr/bin/time -f "%U %S %M" -o "$WORK/ours.time" \
  "$DRIVER" "$URL" "$SECONDS_TO_PLAY" >"$WORK/ours.out" 2>"$WORK/ours.err" || true
/usr/bin/time -f "%U %S %M" -o "$WORK/peer.time" \
  timeout -s INT "$SECONDS_TO_PLAY" gst-play-1.0 --no-interactive -q --audiosink="$SINK" "$URL" \
  >"$WORK/peer.out" 2>&1 || true

cat "$WORK/ours.out"
awk -v ours="$(cat "$WORK/ours.time")" -v peer="$(tail -n 1 "$WORK/peer.time")" 'BEGIN {
  split(ours, o, " "); split(peer, p, " ");
  ocpu = o[1] + o[2]; pcpu = p[1] + p[2];
  printf "                 ours    gst-play   ratio\n";
  printf "cpu seconds   %7.2f   %7.2f   %5.2f\n", ocpu, pcpu, (pcpu > 0 ? ocpu / pcpu : 0);
  printf "peak RSS MiB  %7.1f   %7.1f   %5.2f\n", o[3] / 1024, p[3] / 1024, (p[3] > 0 ? o[3] / p[3] : 0);
}'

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

WORK=$(mktemp -d)
chmod 755 "$WORK"
ICECAST_PID=""
FFMPEG_PID=""
cleanup() {
  # Both run in process groups of their own (setsid): end the groups, nothing else.
  [ -n "$FFMPEG_PID" ] && kill -TERM "-$FFMPEG_PID" 2>/dev/null || true
  [ -n "$ICECAST_PID" ] && kill -TERM "-$ICECAST_PID" 2>/dev/null || true
  sleep 0.5
  [ -n "$FFMPEG_PID" ] && kill -KILL "-$FFMPEG_PID" 2>/dev/null || true
  [ -n "$ICECAST_PID" ] && kill -KILL "-$ICECAST_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$WORK/log"
CHANGEOWNER=""
if [ "$(id -u)" -eq 0 ]; then
  chown icecast2:icecast "$WORK/log"
  CHANGEOWNER="<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
fi
cat > "$WORK/icecast.xml" <<XML
<icecast>
<location>bench</location><admin>bench@localhost</admin><hostname>127.0.0.1</hostname>
<limits><clients>10</clients><sources>2</sources><burst-on-connect>1</burst-on-connect><burst-size>65536</burst-size></limits>
<authentication><source-password>bench-source</source-password><admin-user>admin</admin-user><admin-password>bench-admin</admin-password></authentication>
<listen-socket><port>$PORT</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>/usr/share/icecast2</basedir><logdir>$WORK/log</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel></logging>
<security><chroot>0</chroot>$CHANGEOWNER</security>
</icecast>
XML
chmod 644 "$WORK/icecast.xml"

setsid icecast2 -c "$WORK/icecast.xml" >"$WORK/icecast.out" 2>&1 &
ICECAST_PID=$!
for _ in $(seq 1 100); do
  curl -sf "http://127.0.0.1:$PORT/status-json.xsl" >/dev/null 2>&1 && break
  sleep 0.1
done
setsid ffmpeg -hide_banner -nostdin -loglevel error -re -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -ac 2 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -ice_name Bench -f mp3 \
  "icecast://source:bench-source@127.0.0.1:$PORT/bench.mp3" >"$WORK/ffmpeg.out" 2>&1 &
FFMPEG_PID=$!
URL="http://127.0.0.1:$PORT/bench.mp3"
for _ in $(seq 1 100); do
  curl -s "http://127.0.0.1:$PORT/status-json.xsl" | grep -q "/bench.mp3\"" && break
  sleep 0.1
done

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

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

WORK=$(mktemp -d)
chmod 755 "$WORK"
ICECAST_PID=""
SOURCE_PIDS=""
cleanup() {
  # Everything started here runs in a process group of its own (setsid): end those groups only.
  for pid in $SOURCE_PIDS $ICECAST_PID; do kill -TERM "-$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in $SOURCE_PIDS $ICECAST_PID; do kill -KILL "-$pid" 2>/dev/null || true; done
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
# The same server settings as the tests' Icecast fixture: a 64 KiB burst on connect.
cat > "$WORK/icecast.xml" <<XML
<icecast>
<location>bench</location><admin>bench@localhost</admin><hostname>127.0.0.1</hostname>
<limits><clients>100</clients><sources>10</sources><queue-size>524288</queue-size><burst-on-connect>1</burst-on-connect><burst-size>65536</burst-size></limits>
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

# source MOUNT RATE ENCODER-OPTIONS...: a sine tone, as the tests' fixture sends.
source() {
  mount=$1 rate=$2
  shift 2
  setsid ffmpeg -hide_banner -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=$rate" \
    -ac 2 -ar "$rate" "$@" -ice_name Bench "icecast://source:bench-source@127.0.0.1:$PORT$mount" \
    >"$WORK/ffmpeg$(echo "$mount" | tr / _).out" 2>&1 &
  SOURCE_PIDS="$SOURCE_PIDS $!"
}
source /m.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
source /a.aac 44100 -c:a aac -b:a 96k -content_type audio/aac -f adts
source /v.ogg 44100 -c:a libvorbis -b:a 96k -content_type audio/ogg -f ogg
source /o.opus 48000 -c:a libopus -b:a 64k -content_type audio/ogg -f ogg
source /live 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
for mount in /m.mp3 /a.aac /v.ogg /o.opus /live; do
  for _ in $(seq 1 100); do
    curl -s "http://127.0.0.1:$PORT/status-json.xsl" | grep -q ":$PORT$mount\"" && break
    sleep 0.1
  done
done
sleep 6  # let every mount fill the server's 64 KiB burst (4 s of 128 kbit/s)

# ms between two GStreamer log time stamps (h:mm:ss.nnnnnnnnn).
log_ms() {
  awk -v a="$1" -v b="$2" 'function s(t, p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    BEGIN { printf "%.1f", (s(b) - s(a)) * 1000 }'
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print -1; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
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
  ours=$(median <"$WORK/ours.ms")
  peer=$(median <"$WORK/peer.ms")
  ratio=$(awk -v o="$ours" -v p="$peer" 'BEGIN { if (o > 0 && p > 0) printf "%.2f", o / p; else print "-" }')
  printf "%-8s %12s %12s %7s %7s\n" "$mount" "$ours" "$peer" "$ratio" "$stalls"
done

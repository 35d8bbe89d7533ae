# Sourced by the benchmark scripts: a local Icecast server fed by ffmpeg sources (sine tones), set
# up as the tests' Icecast fixture is (a 64 KiB burst on connect), in the folder $WORK.
#
#   . "$(dirname "$0")/icecast.sh"
#   WORK=$(mktemp -d); trap bench_cleanup EXIT INT TERM
#   bench_icecast_start                            # sets PORT
#   bench_icecast_source /m.mp3 44100 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3
#   bench_icecast_wait /m.mp3                      # until the server lists every mount given
#
# Everything started here runs in a process group of its own (setsid); bench_cleanup ends those
# groups (and the pids a script adds to BENCH_PIDS the same way), then removes $WORK.

ICECAST_PID=""
SOURCE_PIDS=""
BENCH_PIDS=""

bench_cleanup() {
  for pid in $BENCH_PIDS $SOURCE_PIDS $ICECAST_PID; do kill -TERM "-$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in $BENCH_PIDS $SOURCE_PIDS $ICECAST_PID; do kill -KILL "-$pid" 2>/dev/null || true; done
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
}

bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

bench_icecast_start() {
  chmod 755 "$WORK"
  PORT=$(bench_free_port)
  mkdir -p "$WORK/log"
  changeowner=""
  if [ "$(id -u)" -eq 0 ]; then
    # icecast2 refuses to run as root: it drops to its own user, which must write its logs.
    chown icecast2:icecast "$WORK/log"
    changeowner="<changeowner><user>icecast2</user><group>icecast</group></changeowner>"
  fi
  cat > "$WORK/icecast.xml" <<XML
<icecast>
<location>bench</location><admin>bench@localhost</admin><hostname>127.0.0.1</hostname>
<limits><clients>100</clients><sources>10</sources><queue-size>524288</queue-size><burst-on-connect>1</burst-on-connect><burst-size>65536</burst-size></limits>
<authentication><source-password>bench-source</source-password><admin-user>admin</admin-user><admin-password>bench-admin</admin-password></authentication>
<listen-socket><port>$PORT</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>/usr/share/icecast2</basedir><logdir>$WORK/log</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>2</loglevel></logging>
<security><chroot>0</chroot>$changeowner</security>
</icecast>
XML
  chmod 644 "$WORK/icecast.xml"
  setsid icecast2 -c "$WORK/icecast.xml" >"$WORK/icecast.out" 2>&1 &
  ICECAST_PID=$!
  for _ in $(seq 1 100); do
    curl -sf "http://127.0.0.1:$PORT/status-json.xsl" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "icecast2 did not start: $(cat "$WORK/icecast.out")" >&2
  return 1
}

# bench_icecast_source MOUNT RATE ENCODER-OPTIONS...: a 440 Hz tone, as the tests' fixture sends.
bench_icecast_source() {
  mount=$1 rate=$2
  shift 2
  setsid ffmpeg -hide_banner -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=$rate" \
    -ac 2 -ar "$rate" "$@" -ice_name Bench "icecast://source:bench-source@127.0.0.1:$PORT$mount" \
    >"$WORK/ffmpeg$(echo "$mount" | tr / _).out" 2>&1 &
  SOURCE_PIDS="$SOURCE_PIDS $!"
}

# bench_icecast_wait MOUNT...: until the server lists each mount, then until it has its burst.
bench_icecast_wait() {
  for mount in "$@"; do
    for _ in $(seq 1 100); do
      curl -s "http://127.0.0.1:$PORT/status-json.xsl" | grep -q ":$PORT$mount\"" && break
      sleep 0.1
    done
  done
  sleep 6  # every mount fills the server's 64 KiB burst (4 s of 128 kbit/s)
}

# median < numbers: the median, -1 for none.
bench_median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print -1; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_ratio A B: A / B with two decimals, "-" when either is missing.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }'
}

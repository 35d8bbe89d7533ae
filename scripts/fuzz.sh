#!/bin/sh
# Runs every libFuzzer target of BUILD_DIR (default build-fuzz) for FUZZ_SECONDS each (default 60)
# on a copy of its seed corpus (tests/fuzz/corpus/TARGET), and prints per target the inputs run
# and the coverage reached. A crash stops the run with the target's report; its input is saved
# as BUILD_DIR/crashes/TARGET-crash-*, to be fixed and added to the seed corpus.
set -eu

BUILD_DIR=${1:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SEEDS="$ROOT/tests/fuzz/corpus"

mkdir -p "$BUILD_DIR/crashes" "$BUILD_DIR/work"
printf '%-24s %12s %8s %8s\n' target executions cov ft
status=0
for binary in "$BUILD_DIR"/fuzz_*; do
  [ -x "$binary" ] || continue
  name=$(basename "$binary")
  work="$BUILD_DIR/work/$name"
  mkdir -p "$work"
  seeds="$SEEDS/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  log="$BUILD_DIR/work/$name.log"
  # -max_len: the lists and playlists the program reads are small; longer inputs only slow it.
  if ! "$binary" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$BUILD_DIR/crashes/$name-" \
      "$work" $seeds >"$log" 2>&1; then
    echo "$name FAILED:"
    tail -n 60 "$log"
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-24s %12s %8s %8s\n' "$name" "$runs" "$cov" "$ft"
done
exit $status

#!/bin/sh
# Runs every benchmark program of bench/ built in the build folder given as $1, then prints the
# ratios they are judged by. CPU time is compared: the machine is shared, wall time is noisy.
#   bench/run.sh build [extra Google Benchmark options]
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR [benchmark options]}
shift
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT INT TERM
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

for source in "$here"/*_bench.cpp; do
    name=$(basename "$source" .cpp)
    program=$(find "$build" -type f -name "$name" -perm -u+x 2>/dev/null | head -n 1)
    if [ -z "$program" ]; then
        echo "$name: not built in $build (is libbenchmark-dev installed?)" >&2
        continue
    fi
    echo "== $name"
    # Each case runs in a process of its own: what an earlier case left in the allocator
    # (a raised mmap threshold, a grown heap) changes the cost of the next one several times over.
    index=0
    for case in $("$program" --benchmark_list_tests=true "$@" 2>/dev/null); do
        index=$((index + 1))
        # Case names are letters, digits, "_" and "/": safe in the filter's pattern as they are.
        "$program" --benchmark_filter="^${case}\$" --benchmark_min_time=2 \
            --benchmark_out="$out/$name.$index.json" --benchmark_out_format=json "$@" 2>/dev/null |
            grep '^BM_' || true
    done
done

python3 - "$out" <<'PY'
import json, os, sys

times = {}
for name in sorted(os.listdir(sys.argv[1])):
    with open(os.path.join(sys.argv[1], name)) as f:
        text = f.read()
    if text.strip():
        for b in json.loads(text)["benchmarks"]:
            if b.get("run_type", "iteration") == "iteration":
                times[b["name"]] = b["cpu_time"]

def ratio(label, a, b, aim):
    if a in times and b in times and times[b] > 0:
        print(f"{label:<52} {times[a] / times[b]:6.2f}   (aim: {aim})")

if any(n.startswith("BM_LoadStationList") for n in times):
    print("\nStation list (CPU time ratios)")
    for load in ("BM_LoadStationList", "BM_LoadStationListShown"):
        ratio(f"{load} 100k / 10k", f"{load}/100000", f"{load}/10000", "near 10")
        for n in ("10000", "100000"):
            ratio(f"{load}/{n} / BM_ReadLines/{n}", f"{load}/{n}", f"BM_ReadLines/{n}", "at most 3")

if any(n.startswith("BM_KeystrokeSearch") for n in times):
    print("\nSearch (CPU time ratios)")
    for search, bare in (("BM_KeystrokeSearch", "BM_BareLoopKeystroke"),
                         ("BM_ButtonSearch", "BM_BareLoopButton")):
        ratio(f"{search} 100k / 10k", f"{search}/100000", f"{search}/10000", "near 10")
        for n in ("175", "10000", "100000"):
            ratio(f"{search}/{n} / {bare}/{n}", f"{search}/{n}", f"{bare}/{n}", "at most 2")

if any(n.startswith("BM_StartDownloadedList") for n in times):
    print("\nStart-up to the shown window (CPU time ratios)")
    ratio("BM_StartDownloadedList 100k / 10k", "BM_StartDownloadedList/100000",
          "BM_StartDownloadedList/10000", "near 10")
    ratio("BM_StartDownloadedList 10k / 175", "BM_StartDownloadedList/10000",
          "BM_StartDownloadedList/175", "report")
    ratio("BM_StartDownloadedList/175 / BM_StartBuiltinCatalogue",
          "BM_StartDownloadedList/175", "BM_StartBuiltinCatalogue", "report")

if "BM_DirectoryUpdate/process_time/real_time" in times:
    print("\nStation list from the directory stand-in, 20 x 40 (process CPU time ratio)")
    ratio("BM_DirectoryUpdate / BM_LoadSameStationsDat",
          "BM_DirectoryUpdate/process_time/real_time",
          "BM_LoadSameStationsDat/process_time/real_time", "within 3")
PY

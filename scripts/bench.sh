#!/usr/bin/env bash
# Builds the benchmark programs (the `release` preset) and runs them all, then
# prints one table: each figure is the median of paired ratios against a floor
# measured in the same run (see docs/performance.md).
#
#   scripts/bench.sh [--build-dir DIR] [--only NAME]...
#
#   --build-dir DIR   build in DIR (configured Release with the benchmarks and
#                     without the tests) instead of build/release; for when
#                     the full tree does not configure
#   --only NAME       run only bench_NAME (log_listing, sale_roundtrip,
#                     startup, throughput, journal, serial, plan, search);
#                     may be repeated
#
# Every program's full output is kept in <build>/bench-logs/. Exit status: 0
# when every goal is met, 1 when a goal is missed, 2 when a program failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
only=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
    --build-dir=*) build_dir="${1#*=}"; shift ;;
    --only) only+=("bench_${2:?--only needs a name}"); shift 2 ;;
    --only=*) only+=("bench_${1#*=}"); shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

scripts/deps.sh
echo "== bench: configure and build"
if [[ -z "$build_dir" ]]; then
  build_dir=build/release
  cmake --preset release >/dev/null
else
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPCPOS_BUILD_BENCH=ON \
    -DPCPOS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" --target pcpos_benchmarks

# The window programs run on Qt's offscreen platform; no display is touched.
export QT_QPA_PLATFORM=offscreen
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

programs=(bench_log_listing bench_sale_roundtrip bench_startup bench_throughput bench_journal bench_serial bench_plan bench_search)
if [[ ${#only[@]} -gt 0 ]]; then programs=("${only[@]}"); fi
logs="$build_dir/bench-logs"
mkdir -p "$logs"

echo "== bench: $(nproc) cores, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
failed_programs=()
for p in "${programs[@]}"; do
  exe="$build_dir/bench/$p"
  if [[ ! -x "$exe" ]]; then
    echo "bench.sh: $exe was not built" >&2
    failed_programs+=("$p")
    continue
  fi
  echo "-- $p"
  start=$SECONDS
  if "$exe" >"$logs/$p.log" 2>"$logs/$p.err"; then
    echo "   done in $((SECONDS - start)) s; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
  else
    echo "   FAILED after $((SECONDS - start)) s; the end of its output:"
    tail -n 5 "$logs/$p.log" "$logs/$p.err" | sed 's/^/   /'
    failed_programs+=("$p")
  fi
done
echo "== bench: load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
{
  printf 'benchmark\tcandidate\tfloor\tratio\tspread of ratio\tgoal\tresult\n'
  for p in "${programs[@]}"; do
    [[ -f "$logs/$p.log" ]] && grep -h '^@row' "$logs/$p.log" | cut -f2-
  done
} | column -t -s $'\t'

if [[ ${#failed_programs[@]} -gt 0 ]]; then
  echo "bench.sh: program(s) failed: ${failed_programs[*]} (logs in $logs)" >&2
  exit 2
fi
missed=0
for p in "${programs[@]}"; do
  grep -q $'^@row\t.*\tFAIL$' "$logs/$p.log" && missed=1
done
if [[ $missed -eq 1 ]]; then
  echo "bench.sh: at least one goal was missed; docs/performance.md says what bounds each one"
  exit 1
fi
echo "bench.sh: every goal met"

#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each one for
# a short while on a scratch copy of its seeds, so the repository is never
# written to. Exits non-zero when any target finds a crash, leak or timeout.
#
#   scripts/fuzz.sh [--seconds N]     (default 10 seconds per target)
#
# Targets are found by name: every build/fuzz/fuzz/fuzz_<area> executable, with
# seeds from fuzz/corpus/<area>/ when that folder exists.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fuzz.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
  echo "fuzz.sh: --seconds needs a whole number of at least 1, not '$seconds'" >&2
  exit 2
fi

PCPOS_WITH_FUZZ=1 scripts/deps.sh
echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target pcpos_fuzzers

shopt -s nullglob
targets=(build/fuzz/fuzz/fuzz_*)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz.sh: no fuzz targets were built" >&2
  exit 1
fi

# Leaks that third-party libraries of the window keep from LeakSanitizer's
# view (fuzz/lsan.supp says which); ours are never suppressed.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  [[ -x "$target" && -f "$target" ]] || continue
  name=$(basename "$target")
  area=${name#fuzz_}
  corpus="$scratch/$name/corpus"
  artifacts="$scratch/$name/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  if [[ -d "fuzz/corpus/$area" ]]; then
    cp -R "fuzz/corpus/$area/." "$corpus/"
  fi
  log="$scratch/$name/log"
  status=0
  "$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  if [[ $status -eq 0 ]]; then
    echo "$name: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), no crash"
  else
    echo "$name: FAILED (exit $status) after ${runs:-?} executions; the end of its output:"
    tail -n 40 "$log" | sed 's/^/  /'
    for a in "$artifacts"*; do
      echo "  reproducer ($(wc -c <"$a") bytes), base64: $(base64 -w0 "$a" | head -c 2000)"
    done
    failed+=("$name")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: ${#failed[@]} target(s) failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all ${#targets[@]} target(s) ran clean"

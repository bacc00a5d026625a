#!/usr/bin/env bash
# The Windows benchmark rows: a sale through the system's COM under Wine (our
# DLL registered in the build's prefix, the event back through the apartment)
# against a raw loopback exchange under Wine, side by side in one run; with
# --soak, also many sales with the simulator's faults mixed in, in one process,
# checking one result per sale and no growth of handles or memory.
#
#   scripts/wine-bench.sh [--soak SALES] [x64|x86] [pairs]
#
# Needs the Windows build (scripts/windows.sh) and the Linux simulator
# (build/debug, or build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
soak=0
if [[ "${1:-}" == --soak ]]; then
  soak=${2:?--soak needs a number of sales}
  shift 2
fi
arch=${1:-x64}
pairs=${2:-200}
build=build/windows-$arch
simulator=""
for s in build/release/simulator/pcpos-simulator build/debug/simulator/pcpos-simulator; do
  [[ -x "$s" ]] && { simulator=$s; break; }
done
[[ -n "$simulator" ]] || { echo "wine-bench.sh: build the Linux simulator first" >&2; exit 2; }
dll="Z:$(realpath "$build/component/pcpos-component.dll" | tr / '\\')"

scripts/wine-run.sh "$arch" --start >/dev/null
scripts/wine-run.sh "$arch" regsvr32 /s "$dll"
log=$(mktemp)
"$simulator" --listen 127.0.0.1 --port 0 --quiet >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -f "$log"; scripts/wine-run.sh "$arch" regsvr32 /s /u "$dll" || true' EXIT
for _ in $(seq 50); do grep -q 'listening on' "$log" && break; sleep 0.1; done
port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$log" | head -n 1 | cut -d: -f2)
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
scripts/wine-run.sh "$arch" "$build/bench/windows/pcpos-bench-com.exe" "$port" "$pairs"
if [[ $soak -gt 0 ]]; then
  scripts/wine-run.sh "$arch" "$build/bench/windows/pcpos-bench-soak.exe" "$port" "$soak"
fi

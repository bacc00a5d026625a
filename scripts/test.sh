#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the
# address/undefined sanitizer build of the same suite, and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
PCPOS_WITH_FUZZ=1 scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

for preset in debug asan-ubsan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz: short runs"
scripts/fuzz.sh --seconds 10

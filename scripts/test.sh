#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the
# address/undefined sanitizer build of the same suite, the Qt-free layers under
# the thread sanitizer, and short fuzz runs.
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

# The component's worker and the simulator's I/O threads under ThreadSanitizer
# (the Qt-free layers; Debian's Qt is not built for it).
echo "== tsan: configure and build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan: tests"
ctest --preset tsan -j "$jobs"

echo "== fuzz: short runs"
scripts/fuzz.sh --seconds 10

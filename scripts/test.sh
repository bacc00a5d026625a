#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the
# address/undefined sanitizer build of the same suite, the Qt-free layers under
# the thread sanitizer, short fuzz runs, the Debian package built and checked
# (scripts/package.sh, scripts/check-deb.sh), and then the Windows legs: the layers
# that build for Windows, cross-built for x64 and x86 and tested under Wine
# (scripts/windows.sh --test, docs/windows.md).
#
#   scripts/test.sh [--no-windows]
#
#   --no-windows   skip the Windows legs, for a quicker local run
set -euo pipefail
cd "$(dirname "$0")/.."

with_windows=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --no-windows) with_windows=0; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

# A tree that a case-insensitive file system cannot check out is broken
# before anything builds.
scripts/check-paths.sh

PCPOS_WITH_FUZZ=1 PCPOS_WITH_PACKAGING=1 PCPOS_WITH_WINDOWS=$with_windows scripts/deps.sh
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

# The README's package command, so that it cannot break unnoticed again.
echo "== package: build and check"
package_started=$SECONDS
scripts/package.sh
version=$(sed -nE 's/^project\([A-Za-z0-9_]+ +VERSION +([0-9.]+).*/\1/p' CMakeLists.txt)
scripts/check-deb.sh "dist/pcpos_${version}_$(dpkg --print-architecture).deb"
echo "== package leg: $((SECONDS - package_started)) s"

if [[ $with_windows -eq 1 ]]; then
  windows_started=$SECONDS
  scripts/windows.sh --test
  echo "== windows legs: $((SECONDS - windows_started)) s"
fi

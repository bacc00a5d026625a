#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in the
# address/undefined sanitizer build (a Debug build with the sanitizers on:
# every check a plain debug run makes, and more), the Qt-free layers under
# the thread sanitizer, short fuzz runs, the Debian package built and checked
# (scripts/package.sh, scripts/check-deb.sh), and then the Windows legs: the layers
# that build for Windows, cross-built for x64 and x86 and tested under Wine
# (scripts/windows.sh --test, docs/windows.md). Each leg's time is printed
# ("== NAME leg: N s"; the Windows leg's build, package and test sub-legs per
# bitness too), and the whole run's at the end.
#
#   scripts/test.sh [--no-windows] [--x86-qemu]
#
#   --no-windows   skip the Windows legs, for a quicker local run
#   --x86-qemu     run the x86 Wine leg under qemu-user even where the kernel
#                  runs 32-bit programs (PCPOS_X86_ROUTE=qemu, which installs
#                  qemu-user): the slowest kind of machine, timed on this one
#
# With 8 cores or more the x64 and x86 Windows legs run side by side
# (PCPOS_LEGS=serial or parallel chooses instead).
set -euo pipefail
cd "$(dirname "$0")/.."

with_windows=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --no-windows) with_windows=0; shift ;;
    --x86-qemu) export PCPOS_X86_ROUTE=qemu; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

# A tree that a case-insensitive file system cannot check out is broken
# before anything builds.
scripts/check-paths.sh

PCPOS_WITH_FUZZ=1 PCPOS_WITH_PACKAGING=1 PCPOS_WITH_WINDOWS=$with_windows scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
# One layout for the whole tree (.clang-format), checked before anything
# builds; scripts/check-format.sh --fix rewrites what differs.
scripts/check-format.sh
# One naming style for functions and methods (PascalCase), checked the same way.
scripts/check-names.sh
jobs=$(nproc)

# Each leg's wall clock, for docs/windows.md's table of where the time goes;
# the first leg is the package installs above, from the script's start.
leg_started=0
leg_done() { echo "== $1 leg: $((SECONDS - leg_started)) s"; leg_started=$SECONDS; }
leg_done "packages"

# The debug preset is not run here: it builds and runs the very suite the
# sanitizer build runs, without the sanitizers, and so checked nothing more
# for a whole build and run of its own.
echo "== asan-ubsan: configure and build"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
echo "== asan-ubsan: tests"
ctest --preset asan-ubsan -j "$jobs"
leg_done asan-ubsan

# The component's worker and the simulator's I/O threads under ThreadSanitizer
# (the Qt-free layers; Debian's Qt is not built for it).
echo "== tsan: configure and build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan: tests"
ctest --preset tsan -j "$jobs"
leg_done tsan

echo "== fuzz: short runs"
scripts/fuzz.sh --seconds 10
leg_done fuzz

# The README's package command, so that it cannot break unnoticed again.
# Its release build of the simulator is also the one the Windows legs' end to
# end talks to.
echo "== package: build and check"
scripts/package.sh
source scripts/product-env.sh
pcpos_product_env build/package
scripts/check-deb.sh "dist/pcpos_${PCPOS_VERSION}_$(dpkg --print-architecture).deb"
leg_done package

# The two bitnesses share nothing but the simulator they talk to (their own
# builds, Wine prefixes, displays and packages), so where the machine has the
# cores for two builds at once they run side by side, each with half of them,
# their lines marked with the bitness; on a smaller machine one after the
# other, where each gets every core. PCPOS_LEGS=serial or parallel decides
# instead of the core count.
windows_legs() {
  local mode=${PCPOS_LEGS:-}
  if [[ -z "$mode" ]]; then
    if [[ $jobs -ge 8 ]]; then mode=parallel; else mode=serial; fi
  fi
  if [[ "$mode" == serial ]]; then
    scripts/windows.sh --test
    return
  fi
  echo "== windows: x64 and x86 side by side, $((jobs / 2)) jobs each"
  local arch pids=() failed=0
  for arch in x64 x86; do
    (set -o pipefail; PCPOS_JOBS=$((jobs / 2)) scripts/windows.sh --test --arch "$arch" 2>&1 | sed -u "s/^/[$arch] /") &
    pids+=($!)
  done
  for i in 0 1; do wait "${pids[$i]}" || failed=1; done
  return $failed
}

if [[ $with_windows -eq 1 ]]; then
  case "${PCPOS_LEGS:-}" in
    ""|serial|parallel) ;;
    *) echo "test.sh: PCPOS_LEGS takes serial or parallel, not '$PCPOS_LEGS'" >&2; exit 2 ;;
  esac
  windows_legs
  leg_done windows
fi
echo "== test.sh: $SECONDS s in all"

#!/usr/bin/env bash
# Builds the Debian package of the console, pcpos-cli and the terminal
# simulator: installs what is missing, configures a release build without
# tests or benchmarks (with Debian's hardening flags), builds everything it
# configured (so every program with an install rule is there to pack), and
# packs into dist/. scripts/check-deb.sh checks the result.
#
#   scripts/package.sh [--build-dir DIR]
#
# Prints the path of the .deb. Install it with `sudo apt-get install ./dist/pcpos_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/package
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
    --build-dir=*) build_dir="${1#*=}"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

PCPOS_WITH_PACKAGING=1 scripts/deps.sh

# The flags Debian builds its own packages with, all hardening included
# (stack protector, fortified functions, read-only relocations, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Passed on the command line, not through the environment, which CMake reads
# only when it first configures a build folder.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

echo "== package: configure and build in $build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DPCPOS_BUILD_TESTS=OFF -DPCPOS_BUILD_BENCH=OFF -DPCPOS_BUILD_FUZZ=OFF >/dev/null
# The whole build, not a list of targets: a list falls behind the install
# rules, and the pack step then fails on the program it left out.
cmake --build "$build_dir" -j "$(nproc)"

echo "== package: pack"
rm -rf "$build_dir/cpack"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$build_dir/cpack" >/dev/null
mkdir -p dist
for deb in "$build_dir"/cpack/*.deb; do
  cp "$deb" dist/
  echo "dist/$(basename "$deb")"
done

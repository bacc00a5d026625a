#!/usr/bin/env bash
# Builds the Windows edition with MinGW-w64 (presets windows-x64 and
# windows-x86, release mode) and writes one zip per bitness:
#   dist/pcpos-<version>-windows-x64.zip, dist/pcpos-<version>-windows-x86.zip
#
#   scripts/windows.sh [--test] [--arch x64|x86]... [--no-package]
#
#   --test         also build the test suites and run them under Wine
#                  (scripts/test.sh does this): the unit suites, then the
#                  end-to-end ones (ctest --preset windows-<arch>-wine,
#                  tests/wine); each leg's time is printed,
#                  one line per bitness and step ("== windows-x64 test leg: N s")
#   --arch A       only this bitness (may be repeated; both by default)
#   --no-package   build (and test) only, write no zip
#
# Installs what is missing first (scripts/deps.sh with PCPOS_WITH_WINDOWS=1).
# docs/windows.md explains the cross-build and how the tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
package=1
arches=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --test) run_tests=1; shift ;;
    --no-package) package=0; shift ;;
    --arch) arches+=("${2:?--arch needs x64 or x86}"); shift 2 ;;
    --arch=*) arches+=("${1#*=}"); shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done
[[ ${#arches[@]} -gt 0 ]] || arches=(x64 x86)
for a in "${arches[@]}"; do
  [[ "$a" == x64 || "$a" == x86 ]] || { echo "windows.sh: --arch takes x64 or x86, not '$a'" >&2; exit 2; }
done

PCPOS_WITH_WINDOWS=1 scripts/deps.sh
# The version of each bitness's build, read once it is configured.
source scripts/product-env.sh
version=""
# PCPOS_JOBS: how many compilers and test programs at once (scripts/test.sh
# halves it when it runs the two bitnesses side by side).
jobs=${PCPOS_JOBS:-$(nproc)}

# What a package holds: all four, or no package.
products=(pcpos-component.dll pcpos-cli.exe pcpos-simulator.exe pcpos-console.exe)

# One display for every Wine program of the run (the services start with it).
xvfb_pid=""
cleanup() {
  for a in "${arches[@]}"; do
    scripts/wine-run.sh "$a" --stop 2>/dev/null || true
    PCPOS_WINE_DPI=144 scripts/wine-run.sh "$a" --stop 2>/dev/null || true
  done
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [[ $run_tests -eq 1 && -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  [[ -s "$display_file" ]] || { echo "windows.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

build_leg() {
  local arch=$1 preset=windows-$1 build=build/windows-$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  pcpos_product_env "$build"
  version=$PCPOS_VERSION
  if [[ $run_tests -eq 1 ]]; then
    cmake --build --preset "$preset" -j "$jobs"
  else
    # Every product's target by name: a missing one fails the build here
    # rather than leaving a package without it.
    cmake --build --preset "$preset" -j "$jobs" --target "${products[@]%.*}"
  fi
  # One Asio thread type a binary, and nothing imported newer than Windows 7.
  scripts/check-windows-binaries.sh "$arch"
}

# The Linux simulator the Wine suites talk to: the package's release build
# when scripts/test.sh made it, else any other build of it. Given to the
# Windows build as PCPOS_LINUX_SIMULATOR (tests/wine); the suites that need
# it are skipped, saying so, when there is none.
simulator=""
for s in build/package build/release build/debug build/asan-ubsan; do
  if [[ -x $s/simulator/pcpos-simulator ]]; then simulator=$PWD/$s/simulator/pcpos-simulator; break; fi
done

test_leg() {
  local arch=$1 preset=windows-$1 started
  echo "== $preset: tests under Wine ($(scripts/wine-run.sh "$arch" --route) route)"
  started=$SECONDS
  scripts/wine-run.sh "$arch" --start
  # The prefix with a 144-DPI screen, for the window's scaling cases.
  PCPOS_WINE_DPI=144 scripts/wine-run.sh "$arch" --start
  echo "   Wine prefixes ready in $((SECONDS - started)) s"
  # The test presets run a case once more where Wine or qemu may stall it
  # (CMakePresets.json: x64 after a timeout, x86 after any failure).
  ctest --preset "$preset" -LE wine -j "$jobs"
  # The suites end to end under Wine (tests/wine), with the simulator and
  # the package of this run (none with --no-package: the installer's suite
  # is then skipped); what must run alone, or after what, the tests' locks
  # and fixtures say.
  local msi_package=""
  [[ $package -eq 1 ]] && msi_package="$PWD/dist/pcpos-$version-windows-$arch"
  cmake --preset "$preset" -DPCPOS_LINUX_SIMULATOR="$simulator" -DPCPOS_WINDOWS_PACKAGE="$msi_package" >/dev/null
  ctest --preset "$preset-wine" -j "$jobs"
  scripts/wine-run.sh "$arch" --stop
  PCPOS_WINE_DPI=144 scripts/wine-run.sh "$arch" --stop
}

package_leg() {
  local arch=$1 build=build/windows-$1 triple
  [[ "$arch" == x64 ]] && triple=x86_64-w64-mingw32 || triple=i686-w64-mingw32
  local name="pcpos-$version-windows-$arch"
  local stage
  stage=$(mktemp -d)
  mkdir -p "$stage/$name" dist
  local p found
  for p in "${products[@]}"; do
    # -quit, not a pipe into head: under pipefail a find cut short by head
    # fails the substitution.
    found=$(find "$build" -name "$p" -not -path '*/CMakeFiles/*' -type f -print -quit)
    if [[ -z "$found" ]]; then
      rm -rf "$stage"
      echo "windows.sh: $p is missing from $build; no package written" >&2
      exit 1
    fi
    "$triple-strip" -o "$stage/$name/$p" "$found"
  done
  readme_windows "$arch" >"$stage/$name/README-windows.txt"
  # The project's licence and the notices of the libraries compiled into
  # every binary here, which their licences ask binary copies to carry.
  cp LICENSE "$stage/$name/LICENSE.txt"
  cp packaging/THIRD-PARTY-NOTICES.txt "$stage/$name/THIRD-PARTY-NOTICES.txt"
  local text
  for text in README-windows.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    sed -i 's/$/\r/' "$stage/$name/$text"
  done
  rm -f "dist/$name.zip"
  (cd "$stage" && zip -q -r -X "$OLDPWD/dist/$name.zip" "$name")
  local listed
  listed=$(unzip -Z1 "dist/$name.zip")
  for p in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    grep -qxF "$name/$p" <<<"$listed" || { echo "windows.sh: dist/$name.zip lacks $p" >&2; exit 1; }
  done
  # The installer, from the same files (packaging/windows/pcpos.wxs).
  scripts/windows-msi.sh "$arch" "$version" "$stage/$name" "$build/console/images/pcpos-console.ico" \
    "dist/$name.msi"
  rm -rf "$stage"
  echo "== wrote dist/$name.zip and dist/$name.msi ($(stat -c %s "dist/$name.msi") bytes):" \
    "${products[*]} README-windows.txt LICENSE.txt THIRD-PARTY-NOTICES.txt"
}

# The text that travels in each zip.
readme_windows() {
  local arch=$1
  local bits=64
  [[ "$arch" == x86 ]] && bits=32
  cat <<EOF
PC-POS test console $version for Windows, $bits-bit ($arch)
==========================================================

Contents
  pcpos-component.dll
      The reference payment component, an in-process COM server. It speaks
      our terminal protocol over TCP, so it works with pcpos-simulator.exe.
  pcpos-cli.exe
      Runs a sale or lists the terminal's log without a window, through
      whatever component is registered (the real one where it is installed);
      "pcpos-cli.exe version" says which file answered. With --reference it
      uses its own copy of the reference component instead, unregistered.
  pcpos-console.exe
      The test console window. It drives whatever component is registered
      under the component's class id: the real one where it is installed,
      otherwise pcpos-component.dll once registered (below).
  pcpos-simulator.exe
      A terminal simulator: a TCP server that answers like a card terminal,
      with outcomes chosen by amount (pcpos-simulator.exe --help lists them).
  LICENSE.txt, THIRD-PARTY-NOTICES.txt
      The programs' licence (Apache-2.0), and the notices and licences of
      the libraries compiled into them.

Nothing else is needed: the programs carry their C++ runtime.

Supported Windows versions
  Windows 7 SP1, Windows 8, Windows 8.1, Windows 10 and Windows 11.
  The x64 package needs a 64-bit Windows; the x86 package runs on 32-bit
  and 64-bit Windows alike.

Bitness: which zip to take
  An in-process component is loaded only by a program of its own bitness.
  Most payment components are 32-bit: use the x86 package with them, the
  x64 package only with a 64-bit component. To see the component's bitness:
      pcpos-cli.exe version
  says "a 32-bit component is registered: use the x86 package" (from the x64
  package) or "a 64-bit component is registered: use the x64 package" (from
  the x86 package) when the component is registered only for the other one.
  Or ask the registry's two views; the one that answers is its bitness:
      reg query "HKCR\CLSID\{24AF1275-4E31-4F79-AD99-80AD5945066A}\InprocServer32" /reg:32
      reg query "HKCR\CLSID\{24AF1275-4E31-4F79-AD99-80AD5945066A}\InprocServer32" /reg:64

Registering the reference component
  Only where the real component is NOT installed. Registering refuses to
  replace a registration of the component's class id that points to another
  file, so an installed real component stays as it is.
    For the whole machine (administrator command prompt):
      pcpos-cli.exe register
    For the current user only (no administrator needed; a program run as
    administrator does not see per-user registrations):
      pcpos-cli.exe register --user
  pcpos-cli.exe says in words what it registered, or why it did not; the
  same with regsvr32 shows only a number:
      regsvr32 pcpos-component.dll
      regsvr32 /n /i:user pcpos-component.dll
  What regsvr32's numbers mean here:
    0x80070005  not elevated: run as administrator, or register for the
                current user (/n /i:user, or pcpos-cli.exe register --user)
    0x80040201  refused: another server holds the component's class id (the
                real component, most likely), or our ProgID names another
                class; nothing was changed
    0x80040200  refused: another type library describes the component's
                interfaces; nothing was changed
  pcpos-cli.exe register names the other server and its file.
  pcpos-cli.exe register --force registers over it; unregistering gives it
  back.

Running
  1. Start the terminal simulator (or use a real terminal on your network):
       pcpos-simulator.exe --listen 127.0.0.1 --port 8888
  2. Run a sale against it:
       pcpos-cli.exe sale --ip 127.0.0.1 --port 8888 --amount 10000
     or open pcpos-console.exe and enter 127.0.0.1 as the terminal's IP.
  Stop the simulator with Ctrl+C in its window.

Unregistering
  The same way it was registered; only entries that point to this file are
  removed:
      pcpos-cli.exe unregister            (or: regsvr32 /u pcpos-component.dll)
      pcpos-cli.exe unregister --user     (or: regsvr32 /u /n /i:user pcpos-component.dll)
  pcpos-cli.exe unregister --only-ours removes only what pcpos-cli.exe
  register made for this file, for the machine and the current user, and
  says why it left anything else.
  Exit statuses of register and unregister: 0 done, 3 the DLL could not be
  loaded or failed otherwise, 5 refused, 6 not an administrator.

Installing with the MSI
  pcpos-$version-windows-$arch.msi installs the four programs and this file
  into "Program Files\PC-POS Test Console" (the 32-bit Program Files folder
  for x86), a Start menu shortcut for the console and an entry in
  "Apps & features". For the whole machine, quietly:
      msiexec /i pcpos-$version-windows-$arch.msi /qn
  The installer does NOT register pcpos-component.dll: the console and
  pcpos-cli.exe use whatever component is registered, the real one where it
  is installed. Where it is not, register ours after installing, from the
  installation folder:
      pcpos-cli.exe register            (the whole machine; administrator)
      pcpos-cli.exe register --user     (the current user only)
  Uninstalling (Apps & features, or
  msiexec /x pcpos-$version-windows-$arch.msi /qn) runs
  "pcpos-cli.exe unregister --only-ours" first: it removes a registration of this
  DLL that "pcpos-cli.exe register" made, and nothing else. A vendor's
  component, and ours registered with regsvr32, stay registered.
  A newer release's MSI replaces an older one in place; the same release
  again, or an older one over a newer, is refused.
EOF
}

total_started=$SECONDS
# Each step's wall clock in scripts/test.sh's form, for docs/windows.md's
# table of where the time goes.
sub_leg() {  # ARCH STEP FUNCTION
  local started=$SECONDS
  "$3" "$1"
  echo "== windows-$1 $2 leg: $((SECONDS - started)) s"
}
for arch in "${arches[@]}"; do
  leg_started=$SECONDS
  sub_leg "$arch" build build_leg
  # The package first: the test leg installs it (the installer suite, tests/wine/suite_msi.py).
  if [[ $package -eq 1 ]]; then sub_leg "$arch" package package_leg; fi
  if [[ $run_tests -eq 1 ]]; then sub_leg "$arch" test test_leg; fi
  echo "== windows-$arch: leg took $((SECONDS - leg_started)) s (wall clock)"
done
echo "== windows: all legs took $((SECONDS - total_started)) s (wall clock)"

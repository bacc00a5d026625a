#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine, in this checkout's own
# prefix for its bitness (build/wine-x64 or build/wine-x86; never ~/.wine).
# CMake uses it as the cross-compiling emulator, so ctest runs the tests
# through it.
#
#   scripts/wine-run.sh x64|x86 PROGRAM.exe [ARGS...]   run one program
#   scripts/wine-run.sh x64|x86 --start                 make the prefix, start Wine's services
#                                                       and hold its desktop open until --stop
#   scripts/wine-run.sh x64|x86 --stop                  stop that prefix's wineserver
#   scripts/wine-run.sh x64|x86 --route                 print how 32-bit code runs here
#
# The prefix is made on first use. Wine's background processes (wineserver,
# services, explorer) are started once with their standard handles detached:
# started from a test they would inherit ctest's pipes and hold them open.
#
# PCPOS_WINE_DPI=N (e.g. 144) uses a prefix of its own, wine-<arch>-dpiN,
# whose screen has N dots per inch (LogPixels), so that a suite can run on a
# scaled screen while every other keeps 96.
#
# 32-bit Wine runs natively where the kernel runs 32-bit code. Where it does
# not (IA-32 emulation switched off), or where PCPOS_X86_ROUTE=qemu asks for
# it, every x86 call re-enters this script in a private user and mount
# namespace with qemu-i386 registered as the binfmt handler for i386 programs
# there (a binfmt_misc handler is tried before the kernel's own, so it takes
# them even where the kernel could run them); nothing is registered on the
# machine itself. PCPOS_X86_ROUTE=auto|qemu|native (scripts/x86-route.sh;
# auto by default): native where the kernel cannot is an error.
set -euo pipefail

arch=${1:?usage: wine-run.sh x64|x86 PROGRAM.exe [ARGS...]}
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case "$arch" in
  x64) loader=/usr/lib/wine/wine64; winearch=win64 ;;
  x86) loader=/usr/lib/wine/wine; winearch=win32 ;;
  *) echo "wine-run.sh: bitness must be x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
if [[ ! -x "$loader" ]]; then
  echo "wine-run.sh: $loader is missing; run PCPOS_WITH_WINDOWS=1 scripts/deps.sh" >&2
  exit 2
fi

dpi=${PCPOS_WINE_DPI:-}
if [[ -n "$dpi" && ! "$dpi" =~ ^[1-9][0-9]*$ ]]; then
  echo "wine-run.sh: PCPOS_WINE_DPI must be a number of dots per inch, not '$dpi'" >&2
  exit 2
fi
export WINEPREFIX="${PCPOS_WINEPREFIX_BASE:-$root/build}/wine-$arch${dpi:+-dpi$dpi}"
export WINEARCH=$winearch
export WINELOADER=$loader
# The 64-bit server serves 32-bit programs as well, and runs natively even
# where the 32-bit ones need qemu.
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

qemu=/usr/bin/qemu-i386
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

source "$root/scripts/x86-route.sh"
route() {
  if [[ "${PCPOS_WINE_QEMU_NS:-}" == 1 ]]; then
    echo qemu
  elif [[ "$arch" == x64 ]]; then
    # Checked here too, so that a mistyped value fails the first call.
    pcpos_x86_route true >/dev/null || return
    echo native
  else
    pcpos_x86_route "$loader" --version
  fi
}
x86_route=$(route) || exit $?
if [[ "${1:-}" == --route ]]; then
  echo "$x86_route"
  exit 0
fi

if [[ "$arch" == x86 && "${PCPOS_WINE_QEMU_NS:-}" != 1 && $x86_route == qemu ]]; then
  if [[ ! -x "$qemu" ]]; then
    if [[ "${PCPOS_X86_ROUTE:-auto}" == qemu ]]; then
      echo "wine-run.sh: PCPOS_X86_ROUTE=qemu, but $qemu is missing;" \
        "run PCPOS_X86_ROUTE=qemu PCPOS_WITH_WINDOWS=1 scripts/deps.sh" >&2
    else
      echo "wine-run.sh: this kernel does not run 32-bit programs and $qemu is missing;" \
        "run PCPOS_WITH_WINDOWS=1 scripts/deps.sh" >&2
    fi
    exit 2
  fi
  PCPOS_WINE_QEMU_NS=1 exec unshare --user --map-root-user --mount -- \
    bash "${BASH_SOURCE[0]}" "$arch" "$@"
fi
if [[ "${PCPOS_WINE_QEMU_NS:-}" == 1 && ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  echo ":qemu-i386:M::${i386_magic}:${i386_mask}:${qemu}:F" >/proc/sys/fs/binfmt_misc/register
fi

server_running() {
  # Signal 0 reaches a running server and fails when there is none.
  "$WINESERVER" -k0 >/dev/null 2>&1
}

start_services() {
  mkdir -p "$WINEPREFIX"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if ! server_running; then
    local fresh=0
    [[ -f "$WINEPREFIX/system.reg" ]] || fresh=1
    # A DPI prefix starts as a copy of the plain one when that is made: making
    # a prefix is most of a prefix's start (under qemu, minutes). The server
    # writes the registry files whole, so the copy holds the last saved state.
    local plain="${WINEPREFIX%-dpi*}"
    if [[ $fresh -eq 1 && -n "$dpi" && -f "$plain/system.reg" ]]; then
      rm -rf "$WINEPREFIX"
      cp -a "$plain" "$WINEPREFIX"
      rm -f "$WINEPREFIX/.pcpos-dpi"
      fresh=0
    fi
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    # Makes the prefix on first use and brings up services and explorer.
    "$loader" wineboot --init </dev/null >/dev/null 2>&1
    if [[ $fresh -eq 1 ]]; then
      # The services that came up while the prefix was being made do not
      # serve the running object table: under qemu every lookup then waited
      # 10 s for an RPC service that kept restarting, for the whole run.
      # Started again on the finished prefix, they do.
      "$WINESERVER" -k >/dev/null 2>&1 || true
      for _ in $(seq 100); do server_running || break; sleep 0.1; done
      "$WINESERVER" -p </dev/null >/dev/null 2>&1
      "$loader" wineboot --init </dev/null >/dev/null 2>&1
    fi
    # Programs read the screen's DPI when they start, from either key;
    # the server is started again so that services and explorer see it too.
    if [[ -n "$dpi" && "$(cat "$WINEPREFIX/.pcpos-dpi" 2>/dev/null)" != "$dpi" ]]; then
      local key
      for key in 'HKCU\Control Panel\Desktop' \
                 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$loader" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
      done
      "$WINESERVER" -k >/dev/null 2>&1 || true
      for _ in $(seq 100); do server_running || break; sleep 0.1; done
      "$WINESERVER" -p </dev/null >/dev/null 2>&1
      "$loader" wineboot --init </dev/null >/dev/null 2>&1
      echo "$dpi" >"$WINEPREFIX/.pcpos-dpi"
    fi
    # Wine 8 draws with its own Tahoma only once it is in the prefix's fonts.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [[ -d "$fonts" && ! -e "$fonts/tahoma.ttf" ]]; then
      cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null || true
    fi
  fi
  flock -u 9
  exec 9>&-
}

# The desktop keeper (tests/support/windows/DesktopKeeper.cpp) holds the
# prefix's desktop open until --stop, so that explorer.exe, the desktop's
# owner, is started once with its handles on /dev/null. Without it, Wine
# closes the desktop whenever no program uses it for a second, and the next
# test program to need it starts explorer with its own standard error: CTest
# then waits on that test's output pipe for as long as explorer lives.
keeper=${PCPOS_DESKTOP_KEEPER:-$root/build/windows-$arch/tests/support/pcpos-desktop-keeper.exe}
start_keeper() {
  if [[ ! -f "$keeper" ]]; then
    echo "wine-run.sh: $keeper is not built; a test may then seem to hang at exit" \
      "(build the target pcpos-desktop-keeper)" >&2
    return 0
  fi
  local ready
  ready=$(mktemp)
  "$loader" "$keeper" </dev/null >"$ready" 2>/dev/null &
  # Up to 30 s: under qemu the keeper may have to start explorer first.
  for _ in $(seq 600); do
    grep -q ready "$ready" && break
    sleep 0.05
  done
  grep -q ready "$ready" || echo "wine-run.sh: the desktop keeper did not start" >&2
  rm -f "$ready"
}

case "${1:-}" in
  --start) start_services; start_keeper ;;
  --stop) "$WINESERVER" -k >/dev/null 2>&1 || true ;;
  "") echo "wine-run.sh: no program given" >&2; exit 2 ;;
  *)
    start_services
    exec "$loader" "$@"
    ;;
esac

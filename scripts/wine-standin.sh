#!/usr/bin/env bash
# End to end under Wine, for one bitness: the console against a component it
# did not ship. pcpos-standin.dll (tests/standin) is registered machine-wide
# in the build's own Wine prefix, the way a vendor's installer registers its
# component, and pcpos-console-driver.exe drives the console against it once
# per event style (PCPOS_STANDIN_STYLE, inherited by the console). Before
# that, with nothing registered under the class id, the console must fail
# activation: proof that these runs reach the registry.
#
#   scripts/wine-standin.sh x64|x86 [STYLE...]
#
# All styles by default. Prints one line per case and a closing
# "N passed, N failed" line; exits 1 on a failure. The stand-in and our own
# DLL serve the same class id; this script leaves the class unregistered,
# as scripts/wine-e2e.sh expects to find it.
set -euo pipefail
arch=${1:?usage: wine-standin.sh x64|x86 [STYLE...]}
shift
cd "$(dirname "$0")/.."
build=build/windows-$arch
console=$build/console/pcpos-console.exe
driver=$build/tests/e2e/pcpos-console-driver.exe
dll=$build/tests/e2e/standin/pcpos-standin.dll
for f in "$console" "$driver" "$dll"; do
  [[ -f "$f" ]] || { echo "wine-standin.sh: $f is missing; build it first" >&2; exit 2; }
done
styles=("$@")
[[ ${#styles[@]} -gt 0 ]] || styles=(post worker unknown byref-dispatch byref-variant extra-argument
  logs-lbound1 logs-untyped-dispatch logs-untyped-unknown logs-empty silent no-events put-raises)

xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  [[ -s "$display_file" ]] || { echo "wine-standin.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

wine_run() { scripts/wine-run.sh "$arch" "$@"; }
windows_path() { echo "Z:$(realpath "$1")" | tr / '\\'; }
dll_path=$(windows_path "$dll")
console_path=$(windows_path "$console")
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
libid='{78050834-1AD3-4B19-B21B-7F3B74CDCC38}'
classes='HKLM\Software\Classes'
key="$classes\\CLSID\\$clsid"

passed=0 failed=0
check() {  # check NAME CONDITION-EXIT-STATUS DETAIL
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1)); printf '  pass  %-58s %s\n' "$1" "$3"
  else
    failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "$1" "$3"
  fi
}
value() {  # value KEY [NAME]: the REG_SZ value, default value without NAME
  local args=(/ve) name='\(Default\)'
  [[ $# -gt 1 ]] && { args=(/v "$2"); name=$2; }
  wine_run reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ *$name +REG_SZ +(.*)\$/\\1/p" | head -n 1 || true
}
# Runs the driver and counts its case lines; a driver that could not drive
# the console at all is one failure with its last words.
drive() {  # drive NAME ARGS...
  local name=$1 out rc=0 cases
  shift
  out=$(wine_run "$driver" "$console_path" "$@" 2>&1) || rc=$?
  cases=$(grep -E '^  (pass|FAIL)  ' <<<"$out" || true)
  [[ -n "$cases" ]] && printf '%s\n' "$cases"
  passed=$((passed + $(grep -c '^  pass  ' <<<"$cases" || true)))
  failed=$((failed + $(grep -c '^  FAIL  ' <<<"$cases" || true)))
  if [[ $rc -ne 0 && $(grep -c '^  FAIL  ' <<<"$cases" || true) -eq 0 ]]; then
    failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "$name" "driver exit $rc"
    grep -v -E '^  (pass|FAIL)  ' <<<"$out" | tail -n 5 >&2 || true
  fi
}
unregister_all() {
  wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || true
  wine_run reg delete "$key" /f >/dev/null 2>&1 || true
}

wine_run --start >/dev/null
trap 'unregister_all; [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
unregister_all

echo "== windows-$arch: the console against the stand-in component under Wine"
drive "console with nothing registered" --unregistered

rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
server=$(value "$key\\InprocServer32")
model=$(value "$key\\InprocServer32" ThreadingModel)
progid=$(value "$key\\ProgID")
tlb=$(wine_run reg query "$classes\\TypeLib\\$libid\\1.0\\0" /s 2>/dev/null | tr -d '\r' | grep -c 'pcpos-standin.dll' || true)
# A failed test must not end the script (set -e): its status goes to check.
ok=0
[[ $rc -eq 0 && "${server,,}" == *pcpos-standin.dll && "$model" == Both && -n "$progid" &&
   "$(value "$classes\\$progid\\CLSID")" == "$clsid" && $tlb -ge 1 ]] || ok=1
check "stand-in registered machine-wide with its type library" $ok \
  "regsvr32 exit $rc, ThreadingModel ${model:-none}, ProgID ${progid:-none}, type library ${tlb}"

for style in "${styles[@]}"; do
  PCPOS_STANDIN_STYLE=$style drive "standin $style: console driven" --standin "$style"
done

rc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || rc=$?
server=$(value "$key\\InprocServer32")
tlb=gone
wine_run reg query "$classes\\TypeLib\\$libid" >/dev/null 2>&1 && tlb=left
ok=0
[[ $rc -eq 0 && -z "$server" && $tlb == gone ]] || ok=1
check "stand-in unregistered, type library included" $ok "regsvr32 /u exit $rc, type library $tlb"

echo "windows-$arch stand-in end to end: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

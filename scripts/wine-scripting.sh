#!/usr/bin/env bash
# The reference component as scripts and other programs meet it under Wine,
# for one bitness: registered by regsvr32 in either scope and removed again
# without a trace (the registry exported before and after), refused where
# another type library describes its interfaces, and driven by Wine's
# cscript from VBScript and JScript by its ProgID, and by a C++ client in a
# multithreaded apartment with an event, against the Linux terminal
# simulator on 127.0.0.1.
#
#   scripts/wine-scripting.sh x64|x86 [SIMULATOR]
#
# Prints one line per case and a closing "N passed, N failed" line; exits 1
# on a failure.
set -euo pipefail
arch=${1:?usage: wine-scripting.sh x64|x86 [SIMULATOR]}
cd "$(dirname "$0")/.."
simulator=${2:-build/debug/simulator/pcpos-simulator}
build=build/windows-$arch
dll=$build/component/pcpos-component.dll
scripts=tests/component/windows/scripts
mta_client=$build/tests/component/pcpos-mta-client.exe
for f in "$dll" "$mta_client"; do
  [[ -f "$f" ]] || { echo "wine-scripting.sh: $f is missing; build it first" >&2; exit 2; }
done

source scripts/wine-checks.sh
dll_path=$(windows_path "$dll")
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
libid='{9968C893-B5E0-4725-B8B4-86D0207DC677}'
iid='{B4C9BF96-A2B5-4B26-8D5F-F988BAD8B827}'  # IPcPosActivex
standin_libid='{78050834-1AD3-4B19-B21B-7F3B74CDCC38}'
[[ "$arch" == x64 ]] && platform=win64 || platform=win32

work=$(mktemp -d)
sim=""
cleanup() {
  if [[ -n "$sim" ]]; then kill "$sim" 2>/dev/null || true; fi
  # The unit suites in this prefix expect the class unregistered.
  wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || true
  wine_run regsvr32 /s /u /n /i:user "$dll_path" >/dev/null 2>&1 || true
  wine_run reg delete "HKLM\\Software\\Classes\\Interface\\$iid" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

wine_run --start >/dev/null
for root in HKLM HKCU; do
  wine_run reg delete "$root\\Software\\Classes\\CLSID\\$clsid" /f >/dev/null 2>&1 || true
done

# Both scopes' classes as reg export writes them: Wine's per-user type
# library registration lands in the machine's (it has no per-user one).
export_classes() {  # export_classes NAME
  local root
  for root in HKLM HKCU; do
    wine_run reg export "$root\\Software\\Classes" "$(windows_path "$work")\\$1-$root.reg" /y >/dev/null 2>&1
  done
}
same_export() {  # same_export A B: status 0 when both scopes' exports are equal
  cmp -s "$work/$1-HKLM.reg" "$work/$2-HKLM.reg" && cmp -s "$work/$1-HKCU.reg" "$work/$2-HKCU.reg"
}
changed_keys() {  # changed_keys A B: the keys that differ, for the report
  local root
  for root in HKLM HKCU; do
    diff <(iconv -f UTF-16LE -t UTF-8 "$work/$1-$root.reg" | tr -d '\r') \
         <(iconv -f UTF-16LE -t UTF-8 "$work/$2-$root.reg" | tr -d '\r') | grep -E '^[<>] \[' | head -n 5 || true
  done | tr '\n' ' '
}
value() {  # value KEY [NAME]: a REG_SZ value, or nothing
  local args=(/ve)
  [[ $# -gt 1 ]] && args=(/v "$2")
  wine_run reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -nE 's/^ *[^ ].* +REG_SZ +(.*)$/\1/p' | head -n 1 || true
}

echo "== windows-$arch scripting under Wine"
for scope in machine user; do
  if [[ $scope == machine ]]; then opts=(); root=HKLM; else opts=(/n /i:user); root=HKCU; fi
  classes="$root\\Software\\Classes"
  export_classes before
  rcs=""
  for _ in 1 2; do rc=0; wine_run regsvr32 /s "${opts[@]}" "$dll_path" >/dev/null 2>&1 || rc=$?; rcs+="$rc "; done
  got=(
    "$(value "$classes\\PcPos.PcPosActivex\\CLSID")"
    "$(value "$classes\\PcPos.PcPosActivex\\CurVer")"
    "$(value "$classes\\PcPos.PcPosActivex.1\\CLSID")"
    "$(value "$classes\\CLSID\\$clsid\\ProgID")"
    "$(value "$classes\\CLSID\\$clsid\\VersionIndependentProgID")"
    "$(value "$classes\\CLSID\\$clsid\\TypeLib")"
    "$(value "HKCR\\TypeLib\\$libid\\1.0\\0\\$platform")"
    "$(value "HKCR\\Interface\\$iid\\TypeLib")"
  )
  want=("$clsid" PcPos.PcPosActivex.1 "$clsid" PcPos.PcPosActivex.1 PcPos.PcPosActivex "$libid" "$dll_path" "$libid")
  ok=0; [[ "$rcs" == "0 0 " && "${got[*],,}" == "${want[*],,}" ]] || ok=1
  check "$scope: registered twice, ProgIDs and type library" $ok "regsvr32 exit $rcs; ${got[*]}"
  rcs=""
  for _ in 1 2; do rc=0; wine_run regsvr32 /s /u "${opts[@]}" "$dll_path" >/dev/null 2>&1 || rc=$?; rcs+="$rc "; done
  export_classes after
  ok=0; [[ "$rcs" == "0 0 " ]] && same_export before after || ok=1
  check "$scope: unregistered twice, the registry as it was" $ok "regsvr32 /u exit $rcs $(changed_keys before after)"
done

# What another component holds that registration must refuse to touch: its
# type library describing our interfaces (the stand-in's does), our library
# id registered for another file, our ProgID naming another class.
refusals=(
  "another type library's interfaces|Interface\\$iid\\TypeLib|$standin_libid|Interface\\$iid"
  "our library id for another file|TypeLib\\$libid\\1.0\\0\\$platform|C:\\Vendor\\PcPos.tlb|TypeLib\\$libid"
  "our ProgID naming another class|PcPos.PcPosActivex\\CLSID|{0F0E0D0C-0B0A-0908-0706-050403020100}|PcPos.PcPosActivex"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r name planted data made <<<"$refusal"
  wine_run reg add "HKLM\\Software\\Classes\\$planted" /ve /d "$data" /f >/dev/null
  export_classes before
  rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
  urc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || urc=$?
  export_classes after
  ok=0; [[ $rc -ne 0 ]] && same_export before after || ok=1
  check "$name: refused, left as it was" $ok "regsvr32 exit $rc, /u exit $urc $(changed_keys before after)"
  wine_run reg delete "HKLM\\Software\\Classes\\$made" /f >/dev/null 2>&1 || true
done
wine_run reg add "HKLM\\Software\\Classes\\Interface\\$iid\\TypeLib" /ve /d "$standin_libid" /f >/dev/null
export_classes before
# Forced, the class is ours until /u, and the other library's entry stays.
rc=0; wine_run regsvr32 /s /n /i:force "$dll_path" >/dev/null 2>&1 || rc=$?
owner=$(value "HKLM\\Software\\Classes\\Interface\\$iid\\TypeLib")
ours=$(value "HKLM\\Software\\Classes\\TypeLib\\$libid\\1.0\\0\\$platform")
progid=$(value "HKLM\\Software\\Classes\\PcPos.PcPosActivex\\CLSID")
urc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || urc=$?
export_classes after
ok=0; [[ $rc -eq 0 && "$owner" == "$standin_libid" && -z "$ours" && "$progid" == "$clsid" ]] && same_export before after || ok=1
check "forced over another type library: class and ProgIDs only, undone" $ok \
  "regsvr32 /i:force exit $rc, interface's library $owner, ours '${ours}', /u exit $urc $(changed_keys before after)"
wine_run reg delete "HKLM\\Software\\Classes\\Interface\\$iid" /f >/dev/null 2>&1 || true

# Scripts against the simulator.
if [[ ! -x "$simulator" ]]; then
  echo "   scripts skipped: build the Linux simulator first (scripts/test.sh does)"
else
  rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
  log="$work/simulator.log"
  "$simulator" --listen 127.0.0.1 --port 0 >"$log" 2>&1 &
  sim=$!
  for _ in $(seq 50); do grep -q 'listening on' "$log" && break; sleep 0.1; done
  port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$log" | head -n 1 | cut -d: -f2)
  [[ -n "$port" ]] || { echo "wine-scripting.sh: the simulator did not start" >&2; cat "$log" >&2; exit 1; }

  out=$(wine_run cscript //nologo "$(windows_path "$scripts/sale.vbs")" "$port" 2>&1 | tr -d '\r') || true
  line() { grep -m 1 "^$1" <<<"$out" || true; }
  ok=0; [[ "$(line 'Port ')" == "Port 8888" && "$(line GetSerialPort)" == "GetSerialPort String" ]] || ok=1
  check "VBScript: ProgID, a small-integer Port, GetSerialPort" $ok "$(line 'Port ') / $(line GetSerialPort)"
  approved=$(line 'Sale 10000 ')
  ok=0; [[ "$approved" =~ ResponseCode=00\ Rrn=[0-9]{12}\ PcPosStatusCode=0$ ]] || ok=1
  check "VBScript: SyncSaleTransaction 10000 approved" $ok "$approved"
  declined=$(line 'Sale 1051 ')
  ok=0; [[ "$declined" =~ ResponseCode=51\ .*PcPosStatusCode=[1-9][0-9]*$ ]] || ok=1
  check "VBScript: SyncSaleTransaction 1051 declined" $ok "$declined"
  count=$(line 'Logs Count=' | cut -d= -f2)
  entries=$(grep -c '^Log [0-9]' <<<"$out" || true)
  ok=0; [[ "$count" == 2 && "$entries" == 2 && -n "$(line Done)" ]] || ok=1
  check "VBScript: SyncLastTransactions(3, 1), Count and Item" $ok "Count=$count, $entries items, $(line Done || true)"

  out=$(wine_run cscript //nologo "$(windows_path "$scripts/sale.js")" "$port" 10000 2>&1 | tr -d '\r') || true
  approved=$(line 'Sale 10000 ')
  ok=0; [[ "$approved" =~ ResponseCode=00\ Rrn=[0-9]{12}\ PcPosStatusCode=0$ && -n "$(line Done)" ]] || ok=1
  check "JScript: new ActiveXObject, SyncSaleTransaction approved" $ok "$approved"

  # A client in a multithreaded apartment: the component made in the host
  # apartment, its interface and its event marshaled both ways.
  out=$(wine_run "$mta_client" "$port" 10000 2>&1 | tr -d '\r') || true
  ok=0; [[ "$(line IPcPosActivex)" == "IPcPosActivex 0x00000000 proxy" && "$(line Advise)" == "Advise 0x00000000" &&
           "$(line 'Event 16')" == "Event 16 ResponseCode=00 PcPosStatusCode=0" && -n "$(line Done)" ]] || ok=1
  check "MTA client: IPcPosActivex marshaled, AsyncSaleTransaction's event 16" $ok \
    "$(line IPcPosActivex) / $(line Advise) / $(line 'Event 16')"
fi

echo "== windows-$arch scripting: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

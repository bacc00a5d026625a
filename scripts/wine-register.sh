#!/usr/bin/env bash
# pcpos-cli register / unregister under Wine, for one bitness: the program
# and the DLL copied side by side as the zip has them, against the prefix's
# real registry. Registers in words and leaves its marker, unregister
# --only-ours removes exactly that (the registry exported before and after)
# and leaves a regsvr32 registration or another server with the reason, a
# refusal names the other server and its file, --force and --user. And the
# other bitness: with only a 32-bit registration in the x64 prefix, the x64
# pcpos-cli says to use the x86 package.
#
# Not shown here: "not elevated" (Wine runs every program as an
# administrator and lets it write any key), and the x86 program in the x64
# prefix (this prefix runs no 32-bit code where 32-bit Wine needs qemu). The
# cli suite covers what the statuses mean (tests/cli/RegisterTest.cpp).
#
#   scripts/wine-register.sh x64|x86
#
# Prints one line per case and a closing "N passed, N failed" line; exits 1
# on a failure.
set -euo pipefail
arch=${1:?usage: wine-register.sh x64|x86}
cd "$(dirname "$0")/.."
build=build/windows-$arch
for f in "$build/component/pcpos-component.dll" "$build/cli/pcpos-cli.exe"; do
  [[ -f "$f" ]] || { echo "wine-register.sh: $f is missing; build it first" >&2; exit 2; }
done

source scripts/wine-checks.sh
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
vendor='C:\Vendor\PcPosActivex.dll'
work=$(mktemp -d)
mkdir "$work/pkg"
cp "$build/component/pcpos-component.dll" "$build/cli/pcpos-cli.exe" "$work/pkg/"
cli=$work/pkg/pcpos-cli.exe
dll_path=$(windows_path "$work/pkg/pcpos-component.dll")

clear_class() {
  local root
  for root in HKLM HKCU; do
    wine_run reg delete "$root\\Software\\Classes\\CLSID\\$clsid" /f >/dev/null 2>&1 || true
  done
  if [[ $arch == x64 ]]; then
    wine_run reg delete "HKLM\\Software\\Classes\\CLSID\\$clsid" /f /reg:32 >/dev/null 2>&1 || true
  fi
}
cleanup() {
  # The unit suites in this prefix expect the class unregistered.
  wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || true
  wine_run regsvr32 /s /u /n /i:user "$dll_path" >/dev/null 2>&1 || true
  clear_class
  rm -rf "$work"
}
trap cleanup EXIT

wine_run --start >/dev/null
clear_class
# A fresh prefix has no per-user classes key (reg export fails on a missing
# key), nor its CLSID key, which a per-user registration makes and, not being
# the component's, leaves.
wine_run reg add "HKCU\\Software\\Classes\\CLSID" /f >/dev/null

export_classes() {  # export_classes NAME: both scopes' classes
  local root
  for root in HKLM HKCU; do
    wine_run reg export "$root\\Software\\Classes" "$(windows_path "$work")\\$1-$root.reg" /y >/dev/null 2>&1
  done
}
same_export() {  # same_export A B
  cmp -s "$work/$1-HKLM.reg" "$work/$2-HKLM.reg" && cmp -s "$work/$1-HKCU.reg" "$work/$2-HKCU.reg"
}
value() {  # value KEY [NAME]: a REG_SZ value, or nothing
  local args=(/ve)
  [[ $# -gt 1 ]] && args=(/v "$2")
  wine_run reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -nE 's/^ *[^ ].* +REG_SZ +(.*)$/\1/p' | head -n 1 || true
}
has() { grep -qF -- "$2" <<<"$1"; }  # has TEXT NEEDLE
inproc() { value "$1\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" "${@:2}"; }

echo "== windows-$arch pcpos-cli register / unregister under Wine"

# Registered by pcpos-cli, removed by the uninstaller's command line.
export_classes before
cli_run out err register
marker=$(inproc HKLM PcPosRegisteredByCli)
ok=0
[[ $rc -eq 0 && "${marker,,}" == "${dll_path,,}" ]] &&
  has "$out" "for class $clsid: HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\$clsid with InprocServer32" &&
  has "$out" "unregister --only-ours removes it" || ok=1
check "register: the DLL beside the program, in words, marked" $ok "exit $rc; marker '$marker'; $out $err"
cli_run out err unregister --only-ours
export_classes after
ok=0; [[ $rc -eq 0 ]] && has "$out" "HKEY_LOCAL_MACHINE (this machine): Unregistered class $clsid" &&
  same_export before after || ok=1
check "unregister --only-ours: exactly what register made, gone" $ok "exit $rc; $out $err"

# regsvr32's registration is not ours to remove.
wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1
cli_run out err unregister --only-ours
server=$(inproc HKLM)
ok=0; [[ $rc -eq 0 && "${server,,}" == "${dll_path,,}" ]] && has "$out" "by other means than pcpos-cli register" || ok=1
check "unregister --only-ours: regsvr32's registration left, exit 0" $ok "exit $rc; server '$server'; $out"
wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1

# Another server holds the class.
wine_run reg add "HKLM\\Software\\Classes\\CLSID\\$clsid" /ve /d "Vendor PcPos component" /f >/dev/null
wine_run reg add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$vendor" /f >/dev/null
export_classes before
cli_run out err register "$dll_path"
export_classes after
ok=0; [[ $rc -eq 5 && -z "$out" ]] && has "$err" "$vendor, which calls itself \"Vendor PcPos component\"" &&
  has "$err" "(0x80040201)" && same_export before after || ok=1
check "register over another server: refused, named, exit 5" $ok "exit $rc; $err"
cli_run out err unregister --only-ours "$dll_path"
export_classes after
ok=0; [[ $rc -eq 0 ]] && has "$out" "served by $vendor, not by" && same_export before after || ok=1
check "unregister --only-ours: another server left, exit 0" $ok "exit $rc; $out"
cli_run out err register --force "$dll_path"
server=$(inproc HKLM)
ok=0; [[ $rc -eq 0 && "${server,,}" == "${dll_path,,}" ]] && has "$out" "replacing $vendor" || ok=1
check "register --force: ours until unregistered" $ok "exit $rc; $out $err"
cli_run out err unregister --only-ours "$dll_path"
export_classes after
ok=0; [[ $rc -eq 0 ]] && same_export before after || ok=1
check "unregister --only-ours after --force: the other server back" $ok "exit $rc; $out $err"
clear_class

# The current user's classes.
export_classes before
cli_run out err register --user "$dll_path"
marker=$(inproc HKCU PcPosRegisteredByCli)
ok=0; [[ $rc -eq 0 && "${marker,,}" == "${dll_path,,}" && -z "$(inproc HKLM)" ]] &&
  has "$out" "HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\$clsid" || ok=1
check "register --user: the current user's classes, marked" $ok "exit $rc; $out $err"
cli_run out err unregister --only-ours --user "$dll_path"
export_classes after
ok=0; [[ $rc -eq 0 ]] && same_export before after || ok=1
check "unregister --only-ours --user: gone" $ok "exit $rc; $out $err"

# The other bitness.
cli_run out err version
ok=0; [[ $rc -ne 0 ]] && ! has "$err" "-bit component is registered" || ok=1
check "version, nothing registered: no bitness hint" $ok "exit $rc; $err"
if [[ $arch == x64 ]]; then
  x86dll='C:\pcpos-x86\pcpos-component.dll'
  wine_run reg add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$x86dll" /f /reg:32 >/dev/null
  cli_run out err version
  ok=0; [[ $rc -eq 3 ]] && has "$err" "a 32-bit component is registered: use the x86 package ($x86dll)" &&
    has "$err" "ClassID: $clsid" || ok=1
  check "version, only a 32-bit registration: use the x86 package" $ok "exit $rc; $err"
  clear_class
else
  echo "   the x86 program in a 64-bit prefix is not run here (see the top of this script)"
fi

echo "== windows-$arch register: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

#!/usr/bin/env bash
# The Windows installer of one bitness, as a shop's IT meets it, under Wine's
# msiexec in a fresh prefix of its own (build/msi-x64 or build/msi-x86):
#
#   - its tables (msitools): the files (programs, README, licence, notices), the component never registered
#     (no self-registration, no class, ProgID or type library rows, no
#     registry rows), no custom action that runs anything but our own
#     pcpos-cli.exe's unregister --only-ours on removal, and a product code
#     that a rebuild keeps and the next release changes;
#   - a quiet install: the files as the zip holds them, the Start menu
#     shortcut, the "Apps & features" entry (name, version, publisher, icon,
#     uninstall command), the component's class still unregistered,
#     pcpos-cli.exe version, and the console started from its shortcut
#     opening its window (a screenshot is left in build/msi-ARCH when
#     ImageMagick's import is there);
#   - the next release (the same files, built with a higher version)
#     replacing it in place; the same release again and the older one
#     refused, leaving the installed one as it was;
#   - a quiet uninstall leaving nothing of ours on disk or in the registry
#     (the whole registry exported before the install and after the removal);
#   - what the removal does to a registration of the component: ours made by
#     pcpos-cli register goes, one made by regsvr32 and a vendor's stay. These
#     cases are skipped, saying so, when the installed pcpos-cli.exe has no
#     unregister command.
#
#   scripts/wine-msi.sh x64|x86 [PACKAGE]
#
# PACKAGE is the path of the zip and the MSI without the extension; by
# default dist/pcpos-<version>-windows-<arch>. Needs an X display (DISPLAY).
# Prints one line per case and a closing "N passed, N failed" line; exits 1
# on a failure.
set -euo pipefail
arch=${1:?usage: wine-msi.sh x64|x86 [PACKAGE]}
cd "$(dirname "$0")/.."
# The version and names of the bitness's build, which made the package.
source scripts/product-env.sh
pcpos_product_env "build/windows-$arch" "windows-$arch"
version=$PCPOS_VERSION
package=${2:-dist/pcpos-$version-windows-$arch}
msi=$package.msi zip=$package.zip
for f in "$msi" "$zip"; do
  [[ -f "$f" ]] || { echo "wine-msi.sh: $f is missing; build it with scripts/windows.sh --arch $arch" >&2; exit 2; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "wine-msi.sh: needs an X display (DISPLAY)" >&2; exit 2; }

source scripts/wine-checks.sh
# A prefix of its own, made afresh: what an install leaves must be ours.
export PCPOS_WINEPREFIX_BASE=$PWD/build/msi-$arch
prefix=$PCPOS_WINEPREFIX_BASE/wine-$arch
work=$(mktemp -d)
# Wine's menu builder mirrors Start menu shortcuts into the desktop's menus;
# kept in the scratch folder, not in the home directory.
export XDG_DATA_HOME=$work/xdg-data XDG_CONFIG_HOME=$work/xdg-config
cleanup() {
  wine_run --stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
[[ "$arch" == x64 ]] && wait_steps=600 || wait_steps=1800  # tenths of a second
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
installdir_unix="$prefix/drive_c/Program Files/PC-POS Test Console"
installdir='C:\Program Files\PC-POS Test Console'
shortcut_name='PC-POS Test Console.lnk'
product_name=$PCPOS_PRODUCT_NAME
manufacturer=$PCPOS_COMPANY_NAME
files=(pcpos-console.exe pcpos-cli.exe pcpos-component.dll pcpos-simulator.exe README-windows.txt
  LICENSE.txt THIRD-PARTY-NOTICES.txt)

# The next release: the build field one higher.
IFS=. read -r v1 v2 v3 v4 <<<"$version"
next_version="$v1.$v2.$((v3 + 1))${v4:+.$v4}"

echo "== windows-$arch installer: $(basename "$msi") ($(stat -c %s "$msi") bytes), next release $next_version"

# --- The tables -------------------------------------------------------------
table() { msiinfo export "$1" "$2" 2>/dev/null | tail -n +4 | tr -d '\r'; }
property() { table "$1" Property | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
mkdir -p "$work/files" "$work/next"
unzip -q -o "$zip" -d "$work/unzipped"
staged=$(dirname "$(find "$work/unzipped" -name pcpos-cli.exe -print -quit)")
ico=$(find build/windows-"$arch"/console -name pcpos-console.ico -print -quit 2>/dev/null || true)
if [[ -z "$ico" ]]; then  # any icon will do for a package that only tests the upgrade
  ico=$work/pcpos.ico
  msiinfo extract "$msi" Icon.pcpos.ico >"$ico" 2>/dev/null || true
  [[ -s "$ico" ]] || cp resources/icon.png "$ico"
fi
build_msi() { scripts/windows-msi.sh "$arch" "$1" "$staged" "$ico" "$2" >/dev/null; }
build_msi "$next_version" "$work/next.msi"
build_msi "$next_version" "$work/next-rebuilt.msi"
build_msi "$version" "$work/same-rebuilt.msi"

tables=$(msiinfo tables "$msi" | tr -d '\r')
rows() { if grep -qx "$1" <<<"$tables"; then table "$msi" "$1" | grep -c . || true; else echo 0; fi; }
registering=""
for t in SelfReg Class ProgId TypeLib AppId Extension Verb MIME Registry; do
  n=$(rows "$t"); [[ "$n" -eq 0 ]] || registering+="$t: $n rows; "
done
ok=0; [[ -z "$registering" ]] || ok=1
check "tables: nothing registers the component" $ok "${registering:-no SelfReg, Class, ProgId, TypeLib, AppId, Registry rows}"

installed_files=$(table "$msi" File | cut -f3 | sed 's/.*|//' | sort | tr '\n' ' ')
want_files=$(printf '%s\n' "${files[@]}" | sort | tr '\n' ' ')
if [[ "$arch" == x64 ]]; then want_dir=ProgramFiles64Folder want_attr=256; else want_dir=ProgramFilesFolder want_attr=0; fi
parent=$(table "$msi" Directory | awk -F'\t' '$1 == "INSTALLDIR" { print $2 }')
attrs=$(table "$msi" Component | cut -f4 | sort -u | tr '\n' ' ')
ok=0; [[ "$installed_files" == "$want_files" && "$parent" == "$want_dir" && "$attrs" == "$want_attr " ]] || ok=1
check "tables: the ${#files[@]} files under $want_dir, licence and notices among them" $ok "$installed_files in $parent, component attributes $attrs"

# Custom actions that run code: types 1, 2, 5, 6 (stored binaries), 17, 18,
# 21, 22 (installed files), 34 (a program in a folder), 37, 38 (inline
# scripts), 50, 53, 54 (through a property). Only our pcpos-cli.exe
# unregister --only-ours may run, deferred (0x400), its failure ignored
# (0x40), on removal only.
foreign="" ours=0
while IFS=$'\t' read -r name type source target; do
  [[ -n "$name" ]] || continue
  case $((type & 0x3F)) in
    1|2|5|6|17|18|21|22|34|37|38|50|53|54) ;;
    *) continue ;;
  esac
  condition=$(table "$msi" InstallExecuteSequence | awk -F'\t' -v a="$name" '$1 == a { print $2 }')
  if [[ $((type & 0x3F)) -eq 18 && "$source" == CliExe && "$target" =~ ^unregister\ (--user\ )?--only-ours$ &&
        $((type & 0x440)) -eq $((0x440)) && "$condition" == 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' ]]; then
    ours=$((ours + 1))
  else
    foreign+="$name ($type $source '$target' if '$condition'); "
  fi
done < <(table "$msi" CustomAction)
ok=0; [[ -z "$foreign" && $ours -eq 2 ]] || ok=1
check "tables: custom actions run only our unregister --only-ours" $ok "${foreign:-$ours of ours (machine and user scope), on removal only}"
seq_of() { table "$msi" InstallExecuteSequence | awk -F'\t' -v a="$1" '$1 == a { print $3 }'; }
ok=0
for a in UnregisterOursMachine UnregisterOursUser; do
  [[ -n "$(seq_of "$a")" && $(seq_of "$a") -gt $(seq_of InstallInitialize) && $(seq_of "$a") -lt $(seq_of RemoveFiles) ]] || ok=1
done
check "tables: the unregister runs before the files go" $ok \
  "InstallInitialize $(seq_of InstallInitialize), ours $(seq_of UnregisterOursMachine) $(seq_of UnregisterOursUser), RemoveFiles $(seq_of RemoveFiles)"

product_code=$(property "$msi" ProductCode)
upgrade_code=$(property "$msi" UpgradeCode)
ok=0
[[ "$(property "$msi" ProductVersion)" == "$version" && "$(property "$msi" ALLUSERS)" == 1 &&
   "$(property "$work/same-rebuilt.msi" ProductCode)" == "$product_code" &&
   "$(property "$work/next.msi" ProductCode)" != "$product_code" &&
   "$(property "$work/next.msi" UpgradeCode)" == "$upgrade_code" &&
   "$(property "$work/next.msi" ProductVersion)" == "$next_version" ]] || ok=1
check "tables: a rebuild keeps the product code, the next release not" $ok \
  "$version $product_code, rebuilt $(property "$work/same-rebuilt.msi" ProductCode), $next_version $(property "$work/next.msi" ProductCode), upgrade code $upgrade_code"

# --- Install, upgrade, refusals, removal under Wine --------------------------
msi_win=$(windows_path "$msi")
next_win=$(windows_path "$work/next.msi")
msiexec() {  # msiexec ARGS...: the exit status in rc
  rc=0
  wine_run msiexec "$@" /qn </dev/null >/dev/null 2>&1 || rc=$?
}
reg_value() {  # reg_value KEY NAME: a value's data, or nothing
  wine_run reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$2 +REG_[A-Z_]+ +(.*)$/\1/p" | head -n 1 || true
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Our products in "Apps & features": the entries whose name is ours.
our_entries() {
  wine_run reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' |
    awk -v name="$product_name ($arch)" '/^HKEY/ { key = $0 } $1 == "DisplayName" && index($0, name) { sub(/.*\\/, "", key); print key }' |
    sort | tr '\n' ' ' || true
}
shortcuts() {
  find "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu" "$prefix/drive_c/users"/*/AppData/Roaming/Microsoft/Windows/"Start Menu" \
    -name "$shortcut_name" 2>/dev/null || true
}
same_files() {  # same_files: the installed files are the zip's
  local f
  for f in "${files[@]}"; do cmp -s "$staged/$f" "$installdir_unix/$f" || return 1; done
}
class_registered() { wine_run reg query "HKCR\\CLSID\\$clsid" >/dev/null 2>&1; }
# The whole registry, in UTF-8, without what changes in any prefix between
# two moments: Wine's own bookkeeping of time, windows and devices.
export_registry() {  # export_registry NAME
  wine_run regedit /e "$(windows_path "$work")\\$1.reg" >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/$1.reg" | tr -d '\r' | sed -e 's/^\xEF\xBB\xBF//' >"$work/$1.txt"
}
registry_changes() {  # registry_changes A B: the keys whose values differ
  diff <(filter_noise <"$work/$1.txt" | flatten) <(filter_noise <"$work/$2.txt" | flatten) | grep -E '^[<>]' || true
}
flatten() { awk '/^\[/ { key = $0; print; next } { print key " " $0 }'; }
filter_noise() {
  # Windows Installer's own keys count only where a code (a packed or braced
  # GUID) names them, as every product's keys are: its containers stay after
  # the first product goes, and it keeps counters of its own. A key without
  # values is left out unless a code names it.
  awk '
    function code(part) {
      return (part ~ /^[0-9A-F]+$/ && length(part) == 32) || (part ~ /^\{[-0-9A-Fa-f]+\}$/ && length(part) == 38)
    }
    function coded(k, last,  parts, n, i) {
      k = substr(k, 2, length(k) - 2); n = split(k, parts, "\\")
      if (last) return code(parts[n])
      for (i = 1; i <= n; i++) if (code(parts[i])) return 1
      return 0
    }
    function flush() { if (key != "" && !skip && (nvalues > 0 || coded(key, 1))) printf "%s", block }
    /^\[/ { flush(); key = $0; block = $0 "\n"; nvalues = 0
            skip = (key ~ /\\Installer(\\|\])/ && !coded(key, 0)) || key ~ /\\Wine\\|\\Wine\]|\\Explorer\\|\\Explorer\]|Hardware|ActivePowerScheme|\\Enum\\|\\DeviceClasses\\|Microsoft\\Windows NT\\CurrentVersion\\Fonts|\\FontSubstitutes|\\Perflib|Time Zones|TimeZoneInformation|\\Shell Folders|\\Cryptography\\RNG|\\RunMRU|\\Dynamic|\\Session Manager|\\Tcpip|\\Control\\ServiceCurrent/
            next }
    /^$/ { next }
    { block = block $0 "\n"; nvalues++ }
    END { flush() }'
}

wine_run --stop >/dev/null 2>&1 || true
rm -rf "$prefix" "$prefix.lock"
started=$SECONDS
wine_run --start >/dev/null
echo "   fresh prefix in $((SECONDS - started)) s"
export_registry before

msiexec /i "$msi_win"
key="$uninstall_key\\$product_code"
arp=(
  "$(reg_value "$key" DisplayName)" "$(reg_value "$key" DisplayVersion)" "$(reg_value "$key" Publisher)"
  "$(reg_value "$key" UninstallString)"
)
icon=$(wine_run reg query "HKLM\\Software\\Classes\\Installer\\Products" /s 2>/dev/null | tr -d '\r' |
  sed -nE 's/^ +ProductIcon +REG_SZ +(.*)$/\1/p' | head -n 1 || true)
icon_unix=""
[[ -n "$icon" ]] && icon_unix="$prefix/drive_c/$(tr '\\' / <<<"${icon#?:\\}")"
ok=0; [[ $rc -eq 0 ]] && same_files || ok=1
check "install: every file as the zip holds it" $ok "msiexec /i exit $rc, $(ls "$installdir_unix" 2>/dev/null | tr '\n' ' ')"
ok=0; [[ -n "$(shortcuts)" ]] || ok=1
check "install: the console's Start menu shortcut" $ok "$(shortcuts | sed "s|$prefix/||")"
ok=0
[[ "${arp[0]}" == "$product_name ($arch)" && "${arp[1]}" == "$version" && "${arp[2]}" == "$manufacturer" &&
   "${arp[3],,}" == "msiexec.exe /x${product_code,,}" && -n "$icon_unix" ]] && cmp -s "$icon_unix" "$ico" || ok=1
check "install: Apps & features entry, with its icon" $ok "${arp[*]}; icon $icon"
ok=0; class_registered && ok=1
check "install: the component is not registered" $ok "HKCR\\CLSID\\$clsid $([[ $ok -eq 0 ]] && echo absent || echo present)"

cli="$installdir\\pcpos-cli.exe"
cli_run out err version --reference
ok=0; [[ $rc -eq 0 && "$out" == *"Answered by: built-in reference"* ]] || ok=1
check "install: pcpos-cli.exe version --reference" $ok "exit $rc, $(tr '\n' ' ' <<<"$out$err")"

# The console from its shortcut, against our component registered for the
# while (regsvr32, as README-windows.txt says), so that the window shows its
# version rather than the box that no component is registered.
rc=0; wine_run regsvr32 /s "$installdir\\pcpos-component.dll" >/dev/null 2>&1 || rc=$?
cli_run out err version
ok=0; [[ $rc -eq 0 && "$out" == *"Answered by: $installdir\\pcpos-component.dll (InprocServer32)"* ]] || ok=1
check "install: the installed DLL answers once registered" $ok "$(tr '\n' ' ' <<<"$out$err")"
# Wine's start opens a shortcut by its path on drive C: (a Z: path to the
# same file is "not found").
lnk=$(shortcuts | head -n 1)
form=""
console_windows() { xwininfo -root -tree 2>/dev/null | grep -F '("pcpos-console.exe" "pcpos-console.exe")' || true; }
if [[ -n "$lnk" ]]; then
  wine_run start "C:\\$(tr / '\\' <<<"${lnk#"$prefix/drive_c/"}")" </dev/null >/dev/null 2>&1 &
  # The form: the console's top-level window with the layout's client area.
  for _ in $(seq "$wait_steps"); do
    form=$(console_windows | grep -E ' 734x424\+' | head -n 1 || true)
    [[ -n "$form" ]] && break
    sleep 0.1
  done
fi
if [[ -n "$form" ]] && command -v import >/dev/null; then
  sleep 3  # the first paint, and the component's version in its box
  import -window root "$PCPOS_WINEPREFIX_BASE/console-from-shortcut.png" 2>/dev/null || true
fi
ok=0; [[ -n "$form" && -n "$lnk" ]] || ok=1
check "install: the console opens its window from the shortcut" $ok "$(sed -E 's/^ +//' <<<"${form:-no window}")"
# Closed, and gone: a console still running (slow to end under qemu) holds
# its program and the DLL, which the removal below then cannot delete.
# Asked once to close, then ended; the waits look from this side (the X
# window list, the process list), since every Wine program started to look
# costs seconds under qemu.
wine_run taskkill /im pcpos-console.exe >/dev/null 2>&1 || true
for _ in $(seq 300); do
  [[ -z "$(console_windows)" ]] && break
  sleep 0.1
done
wine_run taskkill /f /im pcpos-console.exe >/dev/null 2>&1 || true
# Wine's taskkill under qemu does not always reach it: then its process is
# ended from this side, which Wine's server notices like any other exit.
installed_console='PC-POS Test Console.pcpos-console\.exe'
for _ in $(seq 100); do
  pgrep -f "$installed_console" >/dev/null || break
  sleep 0.1
done
pkill -KILL -f "$installed_console" 2>/dev/null || true
for _ in $(seq "$wait_steps"); do
  pgrep -f "$installed_console" >/dev/null || break
  sleep 0.1
done
wine_run regsvr32 /s /u "$installdir\\pcpos-component.dll" >/dev/null 2>&1 || true

# The next release over it.
next_code=$(property "$work/next.msi" ProductCode)
msiexec /i "$next_win"
ok=0
[[ $rc -eq 0 && "$(our_entries)" == "$next_code " &&
   "$(reg_value "$uninstall_key\\$next_code" DisplayVersion)" == "$next_version" && -n "$(shortcuts)" ]] && same_files || ok=1
check "upgrade: $next_version replaces $version in place" $ok "msiexec /i exit $rc, entries $(our_entries)"

msiexec /x "$next_code"
export_registry after
left=$(find "$prefix/drive_c" -iname '*pc-pos*' -o -iname 'pcpos*' 2>/dev/null | sed "s|$prefix/||" | tr '\n' ' ')
ok=0; [[ $rc -eq 0 && -z "$left" && -z "$(our_entries)" ]] || ok=1
check "uninstall: no file, folder, shortcut or entry left" $ok "msiexec /x exit $rc${left:+, left: $left}"
changes=$(registry_changes before after)
ok=0; [[ -z "$changes" ]] || ok=1
check "uninstall: the registry as before the install" $ok "$(head -n 8 <<<"$changes" | tr '\n' ' ')"

# What must be refused, and leave the installed release as it was. The
# release is installed afresh: after an upgrade Wine 8 has lost the upgrade
# code's registration (docs/windows.md, "The installer"), so an older
# release would no longer be seen there.
msiexec /i "$next_win"
refusals=(
  "the same release again, the same file|$next_win"
  "the same release again, rebuilt|$(windows_path "$work/next-rebuilt.msi")"
  "the older release|$msi_win"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r name package_win <<<"$refusal"
  msiexec /i "$package_win"
  ok=0; [[ $rc -ne 0 && "$(our_entries)" == "$next_code " ]] && same_files || ok=1
  check "refused: $name" $ok "msiexec /i exit $rc, entries $(our_entries)"
done

msiexec /x "$next_code"

# --- What removal does to a registration of the component --------------------
# The installed pcpos-cli.exe answers for the command the uninstall runs.
msiexec /i "$msi_win"
cli_run out err unregister --help
if [[ $rc -ne 0 || "$out" != *--only-ours* ]]; then
  echo "   skipped: registrations at removal (this pcpos-cli.exe has no unregister --only-ours: exit $rc)"
  msiexec /x "$product_code"
else
  msiexec /x "$product_code"
  vendor_dll='C:\Program Files (x86)\Vendor\PcPosActivex.dll'
  # who registers|the root of the class it makes|stays after removal
  registrations=(
    "pcpos-cli register|HKLM|no"
    "pcpos-cli register --user|HKCU|no"
    "regsvr32|HKLM|yes"
    "a vendor's component|HKLM|yes"
  )
  for registration in "${registrations[@]}"; do
    IFS='|' read -r name root stays <<<"$registration"
    msiexec /i "$msi_win"
    case "$name" in
      pcpos-cli*) read -r -a command <<<"${name#pcpos-cli }"; cli_run out err "${command[@]}" ;;
      regsvr32) rc=0; wine_run regsvr32 /s "$installdir\\pcpos-component.dll" >/dev/null 2>&1 || rc=$? ;;
      *) rc=0; wine_run reg add "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$vendor_dll" /f \
           >/dev/null 2>&1 || rc=$? ;;
    esac
    made=$rc
    class_key="$root\\Software\\Classes\\CLSID\\$clsid"
    wine_run reg export "$class_key" "$(windows_path "$work")\\class-before.reg" /y >/dev/null 2>&1 || true
    msiexec /x "$product_code"
    removed=$rc
    rm -f "$work/class-after.reg"
    wine_run reg export "$class_key" "$(windows_path "$work")\\class-after.reg" /y >/dev/null 2>&1 || true
    ok=0
    if [[ $made -ne 0 || $removed -ne 0 || ! -s "$work/class-before.reg" ]]; then
      ok=1
    elif [[ "$stays" == yes ]]; then
      cmp -s "$work/class-before.reg" "$work/class-after.reg" || ok=1
    else
      [[ ! -s "$work/class-after.reg" ]] || ok=1
    fi
    check "removal: registered by $name, $([[ $stays == yes ]] && echo left as it was || echo removed)" $ok \
      "registered (exit $made), msiexec /x exit $removed, $root class $([[ -s "$work/class-after.reg" ]] && echo present || echo absent)"
    wine_run reg delete "$class_key" /f >/dev/null 2>&1 || true
  done
fi

echo "== windows-$arch installer: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

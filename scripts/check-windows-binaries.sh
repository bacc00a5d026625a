#!/usr/bin/env bash
# Checks the cross-built Windows binaries of one build tree, without running
# them:
#   - threads: no binary holds both of Asio's thread types (posix_thread and
#     win_thread). A program with both shuts its io_context down by waiting
#     on, and closing, a pthread id taken for a handle: a hang at exit, or
#     some other handle of the process closed (the top-level CMakeLists.txt
#     settles the type for every file).
#   - imports: every DLL a binary imports from is one cmake/windows-imports.txt
#     lists (all in Windows 7 SP1, our oldest system), and no call it imports
#     is one the list names as newer than that. Such a call stops the program
#     from loading on Windows 7 ("entry point not found"); look it up at run
#     time instead (GetProcAddress).
#   - contract: pcpos-component.dll carries none of the host's adapter
#     (TPcPosActivexControl) or the server wrapper under it (pcpos::ole::TOleServer);
#     the component builds on the contract alone (terminal/PcPosContract.h).
#
#   scripts/check-windows-binaries.sh x64|x86 [BUILD-DIR]
#
# BUILD-DIR defaults to build/windows-<arch>. Prints what it found wrong and
# exits 1; exits 0 with one summary line otherwise.
set -euo pipefail
arch=${1:?usage: check-windows-binaries.sh x64|x86 [BUILD-DIR]}
cd "$(dirname "$0")/.."
build=${2:-build/windows-$arch}
case "$arch" in
  x64) triple=x86_64-w64-mingw32 ;;
  x86) triple=i686-w64-mingw32 ;;
  *) echo "check-windows-binaries.sh: bitness must be x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
allowed=cmake/windows-imports.txt

binaries=()
while IFS= read -r -d '' f; do binaries+=("$f"); done < <(
  find "$build" \( -name CMakeFiles -o -name _deps -o -name 'host-tools*' \) -prune -o \
    -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
if [[ ${#binaries[@]} -eq 0 ]]; then
  echo "check-windows-binaries.sh: no .exe or .dll under $build; build it first" >&2
  exit 2
fi

bad=0
for f in "${binaries[@]}"; do
  symbols=$("$triple-nm" -C "$f" 2>/dev/null || true)
  if grep -qE 'asio::detail::posix_thread|asio_detail_posix_thread_function' <<<"$symbols" &&
     grep -q 'asio::detail::win_thread' <<<"$symbols"; then
    echo "  FAIL  $f: both of Asio's thread types (posix_thread and win_thread)"
    bad=1
  fi
done

for f in "${binaries[@]}"; do
  if [[ "$(basename "${f,,}")" == pcpos-component.dll ]]; then
    adapter=$("$triple-nm" -C "$f" | grep -E 'TPcPosActivexControl|pcpos::ole::TOleServer' || true)
    if [[ -n "$adapter" ]]; then
      echo "  FAIL  $f carries the host's adapter: $(wc -l <<<"$adapter") symbols, e.g. $(head -n 1 <<<"$adapter" | cut -d' ' -f3-)"
      bad=1
    fi
  fi
done

# "dll function" a line, the DLL's name in lower case (the loader ignores case).
imports_of() {
  "$triple-objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); print dll, "-"; next }
    /^$/ { dll = "" }
    dll != "" && /^\t[0-9a-f]+\t/ && NF >= 3 { print dll, $3 }'
}
# Our own DLLs of the same build count as known.
known_dlls=$(awk '$1 == "dll" { print tolower($2) }' "$allowed"
  for f in "${binaries[@]}"; do if [[ "${f,,}" == *.dll ]]; then basename "${f,,}"; fi; done)
newer_calls=$(awk '$1 == "newer" { print tolower($2), $3 }' "$allowed")
for f in "${binaries[@]}"; do
  imports=$(imports_of "$f")
  unknown=$(awk '$2 == "-" { print $1 }' <<<"$imports" | sort -u | grep -vxF -f <(echo "$known_dlls") || true)
  newer=$(awk '$2 != "-"' <<<"$imports" | grep -xF -f <(echo "$newer_calls") || true)
  if [[ -n "$unknown" ]]; then
    echo "  FAIL  $f imports from a DLL $allowed does not list: $(echo $unknown)"
    bad=1
  fi
  if [[ -n "$newer" ]]; then
    echo "  FAIL  $f imports calls newer than Windows 7 SP1: $(tr '\n' ' ' <<<"$newer")"
    bad=1
  fi
done

if [[ $bad -ne 0 ]]; then
  echo "windows-$arch binaries: check failed (see above)"
  exit 1
fi
echo "windows-$arch binaries: ${#binaries[@]} checked, one Asio thread type each, imports all in Windows 7, no adapter in the component"

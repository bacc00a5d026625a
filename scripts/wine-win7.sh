#!/usr/bin/env bash
# The end to end (scripts/wine-e2e.sh) with the build's Wine prefix set to
# Windows 7, our oldest system: every program then starts on a system that
# says it is 6.1. The prefix is set back to Windows 10 afterwards, also when
# the run stops half way.
#
#   scripts/wine-win7.sh x64|x86 [SIMULATOR]
#
# Wine keeps every call of its newer systems in Windows 7 mode: what this run
# shows is that our programs run on a system that reports 6.1 (version checks,
# the manifest's list of systems); that nothing newer is called is what
# scripts/check-windows-binaries.sh checks in the imports.
set -euo pipefail
arch=${1:?usage: wine-win7.sh x64|x86 [SIMULATOR]}
shift
cd "$(dirname "$0")/.."

# "Microsoft Windows 6.1.7601" from cmd's ver: the version a program asks for.
reported() { scripts/wine-run.sh "$arch" cmd /c ver 2>/dev/null | tr -d '\r' | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -n 1; }

set_version() { scripts/wine-run.sh "$arch" winecfg /v "$1" </dev/null >/dev/null 2>&1; }
trap 'set_version win10 || true' EXIT
set_version win7
now=$(reported)
if [[ "$now" != 6.1.* ]]; then
  echo "wine-win7.sh: the prefix reports ${now:-no version} after winecfg /v win7, not 6.1" >&2
  exit 1
fi
echo "== windows-$arch end to end on Windows 7 (the prefix reports $now)"
scripts/wine-e2e.sh "$arch" "$@"

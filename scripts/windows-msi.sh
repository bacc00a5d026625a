#!/usr/bin/env bash
# Builds the Windows installer of one bitness with wixl (msitools) from
# packaging/windows/pcpos.wxs and a folder of staged files (the zip's folder:
# the four programs and README-windows.txt).
#
#   scripts/windows-msi.sh ARCH VERSION STAGED-DIR ICON.ico OUTPUT.msi
#
# ARCH is x64 or x86. VERSION is the product version, major.minor.build with
# an optional fourth field (windows.sh passes the project's VERSION; the
# installer tests pass a higher one to build the next release). Windows
# Installer compares only the first three fields, so a release that changes
# only the fourth is not an upgrade. The product name and publisher are those
# of the bitness's build (build/windows-ARCH/product.env, configured first
# if it is not yet).
#
# The product code is a name-based UUID of the version and bitness: a
# rebuild of the same release is the same product (installing it twice is
# refused), every release is a new product that upgrades the one before.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: windows-msi.sh x64|x86 VERSION STAGED-DIR ICON.ico OUTPUT.msi"
[[ $# -eq 5 ]] || { echo "$usage" >&2; exit 2; }
arch=$1 version=$2 staged=$3 icon=$4 output=$5
case "$arch" in
  x64) wixl_arch=x64 ;;
  x86) wixl_arch=x86 ;;
  *) echo "windows-msi.sh: ARCH is x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
# Windows Installer's limits: major and minor up to 255, build up to 65535.
if [[ ! "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)(\.[0-9]+)?$ ]] ||
   (( BASH_REMATCH[1] > 255 || BASH_REMATCH[2] > 255 || BASH_REMATCH[3] > 65535 )); then
  echo "windows-msi.sh: '$version' is not an installer version (major.minor.build[.revision]," \
    "major and minor at most 255, build at most 65535)" >&2
  exit 2
fi
for f in pcpos-console.exe pcpos-cli.exe pcpos-component.dll pcpos-simulator.exe README-windows.txt \
    LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [[ -f "$staged/$f" ]] || { echo "windows-msi.sh: $staged/$f is missing" >&2; exit 1; }
done
[[ -f "$icon" ]] || { echo "windows-msi.sh: the icon $icon is missing" >&2; exit 1; }
command -v wixl >/dev/null || { echo "windows-msi.sh: wixl is missing; run PCPOS_WITH_WINDOWS=1 scripts/deps.sh" >&2; exit 2; }

# The names every binary's version information carries.
source scripts/product-env.sh
pcpos_product_env "build/windows-$arch" "windows-$arch"
product_name=$PCPOS_PRODUCT_NAME
manufacturer=$PCPOS_COMPANY_NAME

# Our own namespace for the product codes; never change it, or every
# release's code changes with it.
product_code=$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.UUID("cb06425a-c613-465b-a1dc-9a1c7d3f00cd"), sys.argv[1])).upper())' \
  "pcpos-$version-windows-$arch")

# wixl finds sources only relative to its working directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(realpath "$staged")" "$work/files"
cp "$icon" "$work/pcpos.ico"
out=$(realpath -m "$output")
mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$work" && wixl -a "$wixl_arch" \
  -D Version="$version" -D Arch="$arch" -D ProductCode="$product_code" \
  -D SourceDir=files -D IconFile=pcpos.ico \
  -D ProductName="$product_name" -D Manufacturer="$manufacturer" \
  -o "$out" "$OLDPWD/packaging/windows/pcpos.wxs")

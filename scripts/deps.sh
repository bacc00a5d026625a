#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasio-dev nlohmann-json3-dev libcli11-dev
  fonts-dejavu-core fonts-noto-core fonts-farsiweb fonts-wine
)
# Fuzz targets and the sanitizer runtime that clang needs.
if [[ "${PCPOS_WITH_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang libclang-rt-dev)
fi
# The Debian package: dpkg-shlibdeps finds the libraries the programs need,
# file tells it which files are programs.
if [[ "${PCPOS_WITH_PACKAGING:-0}" == 1 ]]; then
  PACKAGES+=(dpkg-dev file)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then SUDO=(); elif command -v sudo >/dev/null; then SUDO=(sudo); else
  echo "error: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2; exit 1
fi
if ! command -v apt-get >/dev/null; then
  echo "error: this machine has no apt-get; install by hand: ${missing[*]}" >&2; exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${SUDO[@]}" apt-get update -qq >/tmp/pcpos-apt.log 2>&1 ||
   ! "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >>/tmp/pcpos-apt.log 2>&1; then
  echo "error: could not install ${missing[*]}; apt-get said:" >&2
  tail -n 15 /tmp/pcpos-apt.log >&2
  exit 1
fi

#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with
# (libedit-dev: the line editing of `pcpos-cli shell`; the Debian package's
# dependency on its library comes from dpkg-shlibdeps; clang-format: the
# layout check, scripts/check-format.sh; universal-ctags: the naming check,
# scripts/check-names.sh).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libasio-dev nlohmann-json3-dev libcli11-dev
  libedit-dev clang-format universal-ctags
  fonts-dejavu-core fonts-noto-core fonts-farsiweb fonts-wine
)
# Fuzz targets and the sanitizer runtime that clang needs.
if [[ "${PCPOS_WITH_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang libclang-rt-dev)
fi
# The Debian package: dpkg-shlibdeps finds the libraries the programs need,
# file tells it which files are programs; lintian and readelf (binutils) check
# the result (scripts/check-deb.sh).
if [[ "${PCPOS_WITH_PACKAGING:-0}" == 1 ]]; then
  PACKAGES+=(dpkg-dev file lintian binutils)
fi

# The Windows edition (scripts/windows.sh and the Windows legs of
# scripts/test.sh): MinGW-w64 with the posix thread model, GoogleTest's
# sources to build for it, Wine for both bitnesses, a display for Wine, zip,
# widl (mingw-w64-tools) for the IDLs of our component and of the test
# component in tests/standin, and the IDL files of the Wine headers
# (libwine-dev) that our component's IDL imports, python3, with which
# the Wine scripts pick a closed port and read pcpos-cli's JSON, the
# locales, so that a test can run Wine under a Persian code page (fa_IR),
# wixl and msitools, which build and read the installers, unzip, with
# which the package leg and the installer test read the zips, and x11-utils,
# whose xwininfo sees the console's window open from the installed shortcut.
# 32-bit Wine needs the i386 architecture; where this kernel cannot run
# 32-bit programs, or where PCPOS_X86_ROUTE=qemu asks for that route
# (scripts/x86-route.sh), it runs under qemu-user, which must be version 10
# from bookworm-backports (7.2 from bookworm is far too slow for it).
needs_qemu=0
if [[ "${PCPOS_WITH_WINDOWS:-0}" == 1 ]]; then
  PACKAGES+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
    wine64 wine32:i386 xvfb zip binutils mingw-w64-tools libwine-dev python3
    locales-all wixl msitools x11-utils unzip)
  runs_i386() {
    local dir status=0
    command -v as >/dev/null || return 1
    dir=$(mktemp -d)
    printf '.globl _start\n_start:\n mov $1, %%eax\n mov $0, %%ebx\n int $0x80\n' >"$dir/t.s"
    { as --32 -o "$dir/t.o" "$dir/t.s" && ld -m elf_i386 -o "$dir/t" "$dir/t.o" && "$dir/t"; } \
      >/dev/null 2>&1 || status=1
    rm -rf "$dir"
    return $status
  }
  source "$(dirname "${BASH_SOURCE[0]}")/x86-route.sh"
  x86_route=$(pcpos_x86_route runs_i386) || exit $?
  if [[ "$x86_route" == qemu ]]; then
    needs_qemu=1
    PACKAGES+=(qemu-user)
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ $needs_qemu -eq 1 ]] && [[ ! " ${missing[*]} " =~ " qemu-user " ]] &&
   ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user)" ge 1:10; then
  missing+=(qemu-user)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then SUDO=(); elif command -v sudo >/dev/null; then SUDO=(sudo); else
  echo "error: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2; exit 1
fi
if ! command -v apt-get >/dev/null; then
  echo "error: this machine has no apt-get; install by hand: ${missing[*]}" >&2; exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Other installs on a shared machine hold the lock for a while; wait for them.
apt_get=("${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=900)
fail() {
  echo "error: could not install ${missing[*]}; apt-get said:" >&2
  tail -n 15 /tmp/pcpos-apt.log >&2
  exit 1
}
: >/tmp/pcpos-apt.log
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${SUDO[@]}" dpkg --add-architecture i386
fi
# The first URI of the machine's own apt sources that serves the bookworm
# suite itself: deb822 stanzas in sources.list.d first, then one-line entries.
bookworm_uri() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -r "$f" ]] || continue
    uri=$(awk '
      function flush() { if (deb && suite && !off && uri != "") { print uri; found = 1; exit } deb = suite = off = 0; uri = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") suite = 1 }
      tolower($1) == "enabled:" && tolower($2) == "no" { off = 1 }
      END { if (!found) flush() }
    ' "$f")
    [[ -n "$uri" ]] && { echo "$uri"; return 0; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -r "$f" ]] || continue
    # deb [options] URI suite components...
    uri=$(sed -E 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }')
    [[ -n "$uri" ]] && { echo "$uri"; return 0; }
  done
  return 0
}

if [[ " ${missing[*]} " == *" qemu-user "* ]]; then
  # Only qemu-user is taken from backports (-t below); everything else stays
  # on bookworm. Its binfmt package is left out: the Wine legs register
  # qemu-i386 in a private namespace of their own, never machine-wide.
  # The suite comes from the same place as bookworm itself, so a machine
  # that uses a local mirror or a proxy keeps using it.
  backports=/etc/apt/sources.list.d/pcpos-bookworm-backports.sources
  if ! grep -rqs "bookworm-backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    mirror=$(bookworm_uri)
    if [[ -z "$mirror" ]]; then
      echo "error: no configured apt source serves bookworm; add bookworm-backports from your Debian mirror by hand" >&2
      exit 1
    fi
    printf '%s\n' "Types: deb" "URIs: $mirror" "Suites: bookworm-backports" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
      "${SUDO[@]}" tee "$backports" >/dev/null
  fi
fi
"${apt_get[@]}" update -qq >>/tmp/pcpos-apt.log 2>&1 || fail
regular=()
for p in "${missing[@]}"; do [[ "$p" == qemu-user ]] || regular+=("$p"); done
if [[ ${#regular[@]} -gt 0 ]]; then
  "${apt_get[@]}" install -y -qq --no-install-recommends "${regular[@]}" >>/tmp/pcpos-apt.log 2>&1 || fail
fi
if [[ " ${missing[*]} " == *" qemu-user "* ]]; then
  "${apt_get[@]}" install -y -qq --no-install-recommends -t bookworm-backports qemu-user \
    >>/tmp/pcpos-apt.log 2>&1 || fail
fi

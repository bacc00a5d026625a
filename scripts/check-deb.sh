#!/usr/bin/env bash
# Checks a built Debian package of the console as an installing user would
# meet it:
#   - it holds every program with its manual page, the desktop entry and the icon;
#   - every shared library its programs load belongs to a package that its
#     declared dependencies bring in (directly or through theirs), and none is
#     looked up in the build tree;
#   - the programs start from the unpacked tree;
#   - lintian reports no error.
#
#   scripts/check-deb.sh dist/pcpos_<version>_<arch>.deb
set -euo pipefail

deb=${1:?usage: check-deb.sh PACKAGE.deb}
[[ -f "$deb" ]] || { echo "check-deb.sh: no such file: $deb" >&2; exit 2; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the package must hold. The programs are read from the package itself,
# so a program added later needs its manual page without this list changing.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
mapfile -t programs < <(grep -E '^/usr/bin/[^/]+$' "$work/contents" | xargs -r -n1 basename | sort)
for p in pcpos-console pcpos-cli pcpos-simulator; do
  [[ " ${programs[*]} " == *" $p "* ]] || fail "the package has no /usr/bin/$p"
done
required=(/usr/share/applications/pcpos-console.desktop /usr/share/icons/hicolor/128x128/apps/pcpos-console.png
  /usr/share/doc/pcpos/copyright)
for p in "${programs[@]}"; do required+=("/usr/share/man/man1/$p.1.gz"); done
for f in "${required[@]}"; do
  if grep -qxF "$f" "$work/contents"; then pass "holds $f"; else fail "the package has no $f"; fi
done

# The packages that the declared dependencies bring in: the first installed
# alternative of each, then theirs, as apt would install them.
declared=$(dpkg-deb -f "$deb" Depends)
closure() {
  local -A seen=()
  local queue=() name
  split_depends() {
    tr ',' '\n' <<<"$1" | while read -r group; do
      [[ -n "$group" ]] || continue
      local alt chosen=""
      IFS='|' read -ra alts <<<"$group"
      for alt in "${alts[@]}"; do
        alt=$(sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' <<<"$alt")
        if dpkg-query -W -f='${Status}' "$alt" 2>/dev/null | grep -q "install ok installed"; then
          chosen=$alt; break
        fi
      done
      # Nothing installed satisfies the group: a virtual package (provided
      # by some installed one) or a dependency this machine lacks; the
      # library check below then finds what is missing.
      [[ -n "$chosen" ]] && echo "$chosen"
    done
  }
  mapfile -t queue < <(split_depends "$declared")
  while [[ ${#queue[@]} -gt 0 ]]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n "${seen[$name]:-}" ]] && continue
    seen[$name]=1
    echo "$name"
    local more
    more=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$name" 2>/dev/null || true)
    mapfile -t -O "${#queue[@]}" queue < <(split_depends "$more")
  done
}
closure | sort -u >"$work/closure"
echo "Declared: $declared"
echo "They bring in $(wc -l <"$work/closure") packages."

owner() {
  # dpkg knows a library by the path its package installed, which on a
  # merged /usr may be the /lib twin of the path the loader printed.
  local path=$1 real
  real=$(readlink -f "$path")
  for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
    dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}

dpkg-deb -x "$deb" "$work/root"
for p in "${programs[@]}"; do
  exe="$work/root/usr/bin/$p"
  if readelf -d "$exe" | grep -qE 'R(UN)?PATH'; then
    fail "$p carries a library search path: $(readelf -d "$exe" | grep -E 'R(UN)?PATH')"
  fi
  missing=0
  while read -r lib; do
    if [[ "$lib" == "not found:"* ]]; then
      fail "$p: ${lib#not found: } is not found"; missing=1; continue
    fi
    pkg=$(owner "$lib") || { fail "$p: no package owns $lib"; missing=1; continue; }
    if ! grep -qxF "$pkg" "$work/closure"; then
      fail "$p loads $lib from $pkg, which the declared dependencies do not bring in"; missing=1
    fi
  done < <(env -u LD_LIBRARY_PATH ldd "$exe" | awk '
    /=> not found/ { print "not found: " $1; next }
    /=> \// { print $3; next }
    /^[[:space:]]*\// { print $1 }')
  [[ $missing -eq 0 ]] && pass "$p: every library it loads comes with the declared dependencies"
done

# The programs start from the unpacked tree. The console has no options of
# its own and runs until its window is closed: still running after a few
# seconds on the offscreen platform means it came up.
for p in pcpos-cli pcpos-simulator; do
  if out=$(env -u LD_LIBRARY_PATH "$work/root/usr/bin/$p" --help 2>&1) && [[ "$out" == *"Usage"* || "$out" == *"usage"* ]]; then
    pass "$p --help runs from the package"
  else
    fail "$p --help from the package: $out"
  fi
done
status=0
env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 5 "$work/root/usr/bin/pcpos-console" \
  >"$work/console.out" 2>&1 || status=$?
if [[ $status -eq 124 ]]; then
  pass "pcpos-console from the package starts and keeps its window open"
else
  fail "pcpos-console from the package ended with status $status: $(head -c 400 "$work/console.out")"
fi

# The licences: the copyright file is machine-readable, states the project's
# licence, and has a paragraph for each library compiled into the programs
# (their licences ask for their notice in binary copies).
copyright="$work/root/usr/share/doc/pcpos/copyright"
if [[ -f "$copyright" ]]; then
  head -1 "$copyright" | grep -qE '^Format: https://[^ ]+/copyright-format/1\.0/?$' &&
    pass "the copyright file is machine-readable" || fail "the copyright file has no Format line"
  for want in 'Files: \*' 'License: Apache-2.0' 'Files: usr/include/CLI/\*' 'Files: usr/include/nlohmann/\*' \
              'Files: usr/include/asio/\*' 'License: BSD-3-clause' 'License: Expat' 'License: BSL-1.0'; do
    grep -qE "^$want" "$copyright" && pass "copyright: $want" || fail "the copyright file has no '$want' paragraph"
  done
  ! grep -qi 'proprietary\|all rights reserved' "$copyright" || fail "the copyright file still says proprietary"
fi

if lintian --fail-on error "$deb" >"$work/lintian.out" 2>&1; then
  pass "lintian: no error ($(grep -c '^[WI]:' "$work/lintian.out" || true) warnings and notes)"
else
  fail "lintian found errors:"
  grep '^E:' "$work/lintian.out" || cat "$work/lintian.out"
fi

if [[ $failures -gt 0 ]]; then
  echo "check-deb.sh: $failures check(s) failed for $deb"
  exit 1
fi
echo "check-deb.sh: $deb is complete and installable"

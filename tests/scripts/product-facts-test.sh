#!/usr/bin/env bash
# The product's version and names as the build hands them out: the shell
# file the scripts source (product.env) and the C++ header the programs
# compile (Version.h) say the same, byte for byte, whatever the text holds,
# and the build's own copies agree with each other and with the desktop entry.
#
#   product-facts-test.sh CMAKE CXX SOURCE-DIR BUILD-DIR
#
# Prints one line per case and "N passed, N failed"; exits 1 on a failure.
set -uo pipefail
cmake=$1 cxx=$2 source_dir=$3 build_dir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # NAME STATUS [DETAIL]
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1)); echo "ok    $1"
  else
    failed=$((failed + 1)); echo "FAIL  $1${3:+: $3}"
  fi
}

# The facts a product.env sets, each ended by a NUL, read in a shell of its
# own (nothing else in its environment) that fails on any unset one.
env_facts() {
  env -i bash -c 'set -eu; source "$1"
    printf "%s\0" "$PCPOS_PRODUCT_NAME" "$PCPOS_COMPANY_NAME" "$PCPOS_FILE_DESCRIPTION" \
      "$PCPOS_FILE_VERSION" "$PCPOS_VERSION"' bash "$1"
}
# The same facts as a program compiled with a Version.h sees them (the
# file version twice: the product version is the same number).
header_facts() {  # INCLUDE-DIR OUT-PROGRAM
  cat >"$work/print.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
#include "Version.h"
int main() {
    const char* const facts[] = {pcpos::version::kProductName, pcpos::version::kCompanyName, pcpos::version::kFileDescription,
                                 pcpos::version::kFileVersion, pcpos::version::kProductVersion};
    for (const char* s : facts) std::fwrite(s, 1, std::strlen(s) + 1, stdout);
}
CPP
  "$cxx" -std=c++20 -I"$1" -o "$2" "$work/print.cpp" && "$2"
}
nul_list() { printf '%s\0' "$@"; }

# --- Any text, through both files ---------------------------------------------
# Each is a way a careless quoting breaks: the shell's quotes and expansions,
# C's escapes, CMake's own substitutions, and text that is not ASCII.
texts=(
  "Bank's \"Test\" Application"
  'Costs $HOME, $(id -u) and `id`'
  'C:\Program Files\ and a last backslash\'
  $'two\nlines\tand a tab'
  '  spaced;  semicolons; and * globs ?  '
  '@PCPOS_VERSION@ ${PCPOS_VERSION} $ENV{HOME}'
  "'\\''"
  'تست تراکنش بانک تولوان - زومبار'
)
i=0
for text in "${texts[@]}"; do
  i=$((i + 1))
  out=$work/text$i
  mkdir -p "$out"
  name="text $i ($(printf '%q' "$text"))"
  if ! PCPOS_TEST_TEXT=$text PCPOS_TEST_VERSION=1.2.3 "$cmake" -DSOURCE_DIR="$source_dir" -DOUT="$out" \
      -P "$source_dir/tests/scripts/write-product-facts.cmake" >"$out/cmake.log" 2>&1; then
    check "$name: written" 1 "$(tail -n 3 "$out/cmake.log" | tr '\n' ' ')"
    continue
  fi
  nul_list "$text" "$text" "$text" 1.2.3.0 1.2.3 >"$out/want-env"
  env_facts "$out/product.env" >"$out/got-env" 2>"$out/env.err"
  cmp -s "$out/want-env" "$out/got-env"
  check "$name: product.env gives it back" $? "$(tr '\0' '|' <"$out/got-env") $(cat "$out/env.err")"
  nul_list "$text" "$text" "$text" 1.2.3.0 1.2.3.0 >"$out/want-header"
  header_facts "$out" "$out/print" >"$out/got-header" 2>"$out/header.err"
  cmp -s "$out/want-header" "$out/got-header"
  check "$name: Version.h gives it back" $? "$(tr '\0' '|' <"$out/got-header") $(head -c 300 "$out/header.err")"
done

# --- The version in the binaries has four fields ------------------------------
while read -r given want; do
  out=$work/version-$given
  mkdir -p "$out"
  PCPOS_TEST_TEXT=x PCPOS_TEST_VERSION=$given "$cmake" -DSOURCE_DIR="$source_dir" -DOUT="$out" \
    -P "$source_dir/tests/scripts/write-product-facts.cmake" >"$out/cmake.log" 2>&1
  status=$?
  if [[ $want == error ]]; then
    [[ $status -ne 0 ]] && grep -q "is not one to four numbers" "$out/cmake.log"
    check "version '$given' is refused" $? "$(tail -n 2 "$out/cmake.log" | tr '\n' ' ')"
  else
    got=$(env -i bash -c 'source "$1"; echo "$PCPOS_FILE_VERSION $PCPOS_VERSION"' bash "$out/product.env" 2>&1)
    [[ $status -eq 0 && "$got" == "$want $given" ]]
    check "version $given is $want in the binaries" $? "'$got'"
  fi
done <<'CASES'
7 7.0.0.0
1.2 1.2.0.0
1.0.0 1.0.0.0
1.0.0.0 1.0.0.0
10.20.30.40 10.20.30.40
1.2.3.4.5 error
1.2-rc1 error
CASES

# --- The build's own files agree ----------------------------------------------
if [[ -f "$build_dir/product.env" && -f "$build_dir/generated/Version.h" ]]; then
  env_facts "$build_dir/product.env" >"$work/build-env" 2>"$work/build-env.err"
  check "the build's product.env sets every fact" $? "$(cat "$work/build-env.err")"
  header_facts "$build_dir/generated" "$work/build-print" >"$work/build-header" 2>"$work/build-header.err"
  check "the build's Version.h compiles" $? "$(head -c 300 "$work/build-header.err")"
  mapfile -d '' -t env <"$work/build-env"
  mapfile -d '' -t hdr <"$work/build-header"
  [[ ${#env[@]} -eq 5 && ${#hdr[@]} -eq 5 && "${env[0]}" == "${hdr[0]}" && "${env[1]}" == "${hdr[1]}" &&
     "${env[2]}" == "${hdr[2]}" && "${env[3]}" == "${hdr[3]}" && "${hdr[3]}" == "${hdr[4]}" ]]
  check "the build's product.env and Version.h say the same" $? \
    "env $(tr '\0' '|' <"$work/build-env"), header $(tr '\0' '|' <"$work/build-header")"
  desktop=$build_dir/generated/pcpos-console.desktop
  [[ "$(sed -n 's/^Name=//p' "$desktop")" == "${env[0]:-}" &&
     "$(sed -n 's/^X-Zumbar-FileDescription=//p' "$desktop")" == "${env[2]:-}" &&
     "$(sed -n 's/^X-Zumbar-FileVersion=//p' "$desktop")" == "${env[3]:-}" &&
     "$(sed -n 's/^X-Zumbar-ProductVersion=//p' "$desktop")" == "${env[3]:-}" ]]
  check "the desktop entry names the same product, date and version" $? "$(grep -E '^(Name|Comment|X-)' "$desktop" | tr '\n' ' ')"
  # The menu shows the comment beside the name: it says what the program is,
  # not the build's date.
  comment=$(sed -n 's/^Comment=//p' "$desktop")
  [[ "$comment" == *"payment terminal"* && "$comment" != "${env[2]:-}" ]]
  check "the desktop entry's comment says what the program is" $? "$comment"
else
  check "the build wrote product.env and generated/Version.h" 1 "not in $build_dir"
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

#!/usr/bin/env bash
# The route 32-bit Wine takes: PCPOS_X86_ROUTE against what the kernel can
# do (scripts/x86-route.sh, which scripts/wine-run.sh and scripts/deps.sh
# share), and wine-run.sh --route honouring it where Wine is installed.
#
#   x86-route-test.sh SOURCE-DIR
#
# Prints one line per case and "N passed, N failed"; exits 1 on a failure.
set -uo pipefail
source_dir=$1
passed=0 failed=0
check() {  # NAME STATUS [DETAIL]
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1)); echo "ok    $1"
  else
    failed=$((failed + 1)); echo "FAIL  $1${3:+: $3}"
  fi
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# PCPOS_X86_ROUTE ("-" for unset), does the kernel run 32-bit code, the
# route printed ("-" for none), the status, and words the error must hold.
source "$source_dir/scripts/x86-route.sh"
while IFS='|' read -r setting kernel want_route want_status want_words; do
  [[ -n "$setting" ]] || continue
  if [[ $kernel == yes ]]; then probe=true; else probe=false; fi
  if [[ $setting == - ]]; then
    got=$(unset PCPOS_X86_ROUTE; pcpos_x86_route "$probe" 2>"$err")
  else
    got=$(PCPOS_X86_ROUTE=$setting pcpos_x86_route "$probe" 2>"$err")
  fi
  status=$?
  [[ "${got:--}" == "$want_route" && $status -eq $want_status ]] &&
    { [[ -z "$want_words" && ! -s "$err" ]] || { [[ -n "$want_words" ]] && grep -qF "$want_words" "$err"; }; }
  check "PCPOS_X86_ROUTE=$setting, kernel runs 32-bit code: $kernel -> $want_route ($want_status)" $? \
    "printed '${got}', status $status, said '$(cat "$err")'"
done <<'CASES'
-|yes|native|0|
-|no|qemu|0|
auto|yes|native|0|
auto|no|qemu|0|
qemu|yes|qemu|0|
qemu|no|qemu|0|
native|yes|native|0|
native|no|-|2|this kernel does not run 32-bit programs
Qemu|yes|-|2|must be auto, qemu or native, not 'Qemu'
x86|no|-|2|must be auto, qemu or native, not 'x86'
CASES

# The script itself, where Wine for both bitnesses is installed. The route
# is decided before anything runs, so --route needs no qemu-i386 even when
# it names qemu.
if [[ -x /usr/lib/wine/wine && -x /usr/lib/wine/wine64 ]]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then here=native; else here=qemu; fi
  while IFS='|' read -r arch setting want_route want_status; do
    [[ -n "$arch" ]] || continue
    [[ $want_route == here ]] && want_route=$here
    if [[ $setting == native && $here == qemu ]]; then want_route=-; want_status=2; fi
    got=$(PCPOS_X86_ROUTE=$setting bash "$source_dir/scripts/wine-run.sh" "$arch" --route 2>"$err")
    status=$?
    [[ "${got:--}" == "$want_route" && $status -eq $want_status ]]
    check "wine-run.sh $arch --route with PCPOS_X86_ROUTE=$setting -> $want_route ($want_status)" $? \
      "printed '$got', status $status, said '$(cat "$err")'"
  done <<'CASES'
x86|qemu|qemu|0
x86|auto|here|0
x86||here|0
x86|native|native|0
x64|qemu|native|0
x64|native|native|0
x86|emulated|-|2
x64|emulated|-|2
CASES
else
  echo "skip  wine-run.sh --route: Wine for both bitnesses is not installed"
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

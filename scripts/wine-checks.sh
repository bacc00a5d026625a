# Shared by the end-to-end scripts under Wine (wine-e2e.sh, wine-standin.sh);
# sourced, not run. Expects $arch (x64 or x86) and, for cli_run, $cli.

wine_run() { scripts/wine-run.sh "$arch" "$@"; }
windows_path() { echo "Z:$(realpath "$1")" | tr / '\\'; }

passed=0 failed=0
# A condition's status reaches check through a variable ("ok=0; [[ ... ]] ||
# ok=1"): a bare failing [[ ]] would end the script there (set -e) before its
# FAIL line and the summary.
check() {  # check NAME CONDITION-EXIT-STATUS DETAIL
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1)); printf '  pass  %-58s %s\n' "$1" "$3"
  else
    failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "$1" "$3"
  fi
}

# cli_run OUT-VAR ERR-VAR ARGS...: pcpos-cli.exe's exit status in $rc, its
# stdout and stderr without the console's carriage returns.
cli_run() {
  local -n _out=$1 _err=$2
  shift 2
  local errf
  errf=$(mktemp)
  rc=0
  _out=$(wine_run "$cli" "$@" 2>"$errf" | tr -d '\r') || rc=$?
  _err=$(tr -d '\r' <"$errf")
  rm -f "$errf"
}

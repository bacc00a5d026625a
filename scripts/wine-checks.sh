# Shared by the end-to-end scripts under Wine (wine-e2e.sh, wine-standin.sh);
# sourced, not run. Expects $arch (x64 or x86), for cli_run $cli, and for
# drive_console $driver (pcpos-console-driver.exe).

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

# drive_console NAME CONSOLE ARGS...: runs the driver on the console (a
# Windows path) and counts its case lines; a driver that could not drive the
# console at all is one failure with its last words.
drive_console() {
  local name=$1 console=$2 out rc=0 cases
  shift 2
  out=$(wine_run "$driver" "$console" "$@" 2>&1) || rc=$?
  cases=$(grep -E '^  (pass|FAIL)  ' <<<"$out" || true)
  [[ -n "$cases" ]] && printf '%s\n' "$cases"
  passed=$((passed + $(grep -c '^  pass  ' <<<"$cases" || true)))
  failed=$((failed + $(grep -c '^  FAIL  ' <<<"$cases" || true)))
  if [[ $rc -ne 0 && $(grep -c '^  FAIL  ' <<<"$cases" || true) -eq 0 ]]; then
    failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "$name" "driver exit $rc"
    grep -v -E '^  (pass|FAIL)  ' <<<"$out" | tail -n 5 >&2 || true
  fi
}

# interrupt_once_held PID HELD-CHECK...: Ctrl+C for a program waiting on a
# held request. Waits up to 30 s for HELD-CHECK to succeed, then sends SIGINT
# to PID (the process wine-run.sh became: Wine hands a console program its
# Ctrl+C as SIGINT and runs its console control handlers); then gives it 30 s
# to end before killing it. Sets held (1 when the check succeeded) and rc
# (the program's exit status).
interrupt_once_held() {
  local pid=$1
  shift
  held=0 rc=0
  for _ in $(seq 300); do
    "$@" && { held=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ $held -eq 1 ]] && kill -INT "$pid" 2>/dev/null
  # The abort's answer ends the wait; a program still waiting after this is a failure.
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  wait "$pid" || rc=$?
}

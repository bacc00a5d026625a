#!/usr/bin/env bash
# End to end under Wine, for one bitness: the reference component DLL
# registered in the build's own Wine prefix, pcpos-cli.exe driving it through
# the registry (it registers no class of its own without --reference) against
# the Linux terminal simulator on 127.0.0.1, and a foreign registration of the
# component's class id that must survive our register and unregister.
#
#   scripts/wine-e2e.sh x64|x86 [SIMULATOR]
#
# SIMULATOR defaults to the Linux debug build's pcpos-simulator. Prints one
# line per case and a closing "N passed, N failed" line; exits 1 on a failure.
set -euo pipefail
arch=${1:?usage: wine-e2e.sh x64|x86 [SIMULATOR]}
cd "$(dirname "$0")/.."
simulator=${2:-build/debug/simulator/pcpos-simulator}
build=build/windows-$arch
cli=$build/cli/pcpos-cli.exe
dll=$build/component/pcpos-component.dll
for f in "$simulator" "$cli" "$dll"; do
  [[ -f "$f" ]] || { echo "wine-e2e.sh: $f is missing; build it first" >&2; exit 2; }
done

source scripts/wine-checks.sh
dll_path=$(windows_path "$dll")
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
key="HKLM\\Software\\Classes\\CLSID\\$clsid"
foreign='C:\Vendor\PcPosActivex.dll'

inproc_server() {
  wine_run reg query "$key\\InprocServer32" /ve 2>/dev/null | tr -d '\r' |
    sed -nE 's/^ *\(Default\) +REG_SZ +(.*)$/\1/p' | head -n 1 || true
}

wine_run --start >/dev/null
wine_run reg delete "$key" /f >/dev/null 2>&1 || true
wine_run reg delete "HKCU\\Software\\Classes\\CLSID\\$clsid" /f >/dev/null 2>&1 || true


echo "== windows-$arch end to end under Wine"
# Nothing registered: the program has no component of its own to fall back
# on, and says so with the window's activation error.
# The text is the system's for REGDB_E_CLASSNOTREG; Wine's message table has
# none, so there it is the runtime's fallback.
cli_run out err version
ok=1
for text in "OLE error 80040154" "Class not registered"; do
  [[ $rc -eq 3 && -z "$out" && "$err" == "$text, ClassID: $clsid." ]] && ok=0
done
check "version with nothing registered fails activation" $ok "exit $rc, stderr '$err'"
# A machine that already has the real component.
wine_run reg add "$key\\InprocServer32" /ve /d "$foreign" /f >/dev/null
rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
now=$(inproc_server)
ok=0; [[ $rc -ne 0 && "$now" == "$foreign" ]] || ok=1
check "register refuses over another server" $ok "regsvr32 exit $rc, server $now"
rc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || rc=$?
now=$(inproc_server)
ok=0; [[ "$now" == "$foreign" ]] || ok=1
check "unregister leaves the other server alone" $ok "regsvr32 /u exit $rc, server $now"
wine_run reg delete "$key" /f >/dev/null

# A machine without it.
rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
now=$(inproc_server)
ok=0; [[ $rc -eq 0 && "${now,,}" == *pcpos-component.dll ]] || ok=1
check "register machine-wide on a clean machine" $ok "regsvr32 exit $rc"

log=$(mktemp)
"$simulator" --listen 127.0.0.1 --port 0 --late-ms 3000 >"$log" 2>&1 &
sim=$!
# A run that stops half way must not leave our class registered: the unit
# suites in this prefix expect it unregistered.
trap 'kill $sim 2>/dev/null || true; rm -f "$log"; wine_run reg delete "$key" /f >/dev/null 2>&1 || true' EXIT
for _ in $(seq 50); do grep -q 'listening on' "$log" && break; sleep 0.1; done
port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$log" | head -n 1 | cut -d: -f2)
[[ -n "$port" ]] || { echo "wine-e2e.sh: the simulator did not start" >&2; cat "$log" >&2; exit 1; }
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

sale() {  # sale NAME PORT AMOUNT WANTED-EXIT WANTED-STATUS-PREFIX
  local out rc=0
  out=$(wine_run "$cli" sale --ip 127.0.0.1 --port "$2" --amount "$3" --json 2>&1) || rc=$?
  local results status
  results=$(grep -c '"PcPosStatusCode"' <<<"$out" || true)
  status=$(sed -nE 's/.*"PcPosStatusCode":(-?[0-9]+).*/\1/p' <<<"$out" | head -n 1)
  local ok=0
  [[ $rc -eq $4 && $results -eq 1 && "$status" == "$5" ]] || ok=1
  check "$1" $ok "exit $rc, $results result, status ${status:-none}"
}
cli_run out err version
answered=$(sed -n 2p <<<"$out")
ok=0
[[ $rc -eq 0 && "$(sed -n 1p <<<"$out")" == "1.0.0.0 (reference component)" &&
   "${answered,,}" == "answered by: z:"*'\pcpos-component.dll (inprocserver32)' ]] || ok=1
check "version answered by the registered DLL" $ok "exit $rc, '$answered'"

sale "sale approved" "$port" 10000 0 0
sale "sale declined by the terminal (1051)" "$port" 1051 1 1
sale "sale refused connection" "$closed" 10000 2 -1
sale "sale with the connection dropped (4000)" "$port" 4000 2 -5

# Ctrl+C during a sale the terminal holds (amount 3000). Wine hands a
# console program its Ctrl+C as SIGINT: the server sends it for
# GenerateConsoleCtrlEvent, a terminal sends it for the key, and Wine runs
# the program's console control handlers on a new thread, as Windows does.
# So the signal goes to the program's own process: the wine-run.sh process
# execs the loader, and under qemu the binfmt handler runs in that process too.
simulator_holds_sale() { [[ $(grep -c '<- sale .*amount=3000' "$log" || true) -gt $before ]]; }
abort_held_sale() {
  local out rc=0 held before pid
  out=$(mktemp)
  before=$(grep -c '<- sale .*amount=3000' "$log" || true)
  scripts/wine-run.sh "$arch" "$cli" sale --ip 127.0.0.1 --port "$port" --amount 3000 --json >"$out" 2>&1 &
  pid=$!
  interrupt_once_held "$pid" simulator_holds_sale
  local results status told
  results=$(grep -c '"PcPosStatusCode"' "$out" || true)
  status=$(sed -nE 's/.*"PcPosStatusCode":(-?[0-9]+).*/\1/p' "$out" | head -n 1)
  told=$(grep -c '^Aborting the sale' "$out" || true)
  rm -f "$out"
  local ok=0
  [[ $held -eq 1 && $rc -eq 2 && $results -eq 1 && "$status" == -3 && $told -eq 1 ]] || ok=1
  check "Ctrl+C aborts a held sale (3000)" $ok "held $held, exit $rc, $results result, status ${status:-none}"
}
abort_held_sale

rc=0; out=$(wine_run "$cli" logs --ip 127.0.0.1 --port "$port" --count 3 --json 2>&1) || rc=$?
entries=$(grep -o '"Amount"' <<<"$out" | wc -l || true)  # grep finding none fails the pipe (pipefail)
ok=0; [[ $rc -eq 0 && $entries -eq 3 ]] || ok=1
check "logs list the last 3 transactions" $ok "exit $rc, $entries entries"

# The window, driven from outside through window messages by
# pcpos-console-driver.exe (tests/e2e/windows): approve, decline, abort, a
# port with a trailing blank, two log requests. It prints one pass/FAIL line
# a case in the same form as the lines above.
console=$build/console/pcpos-console.exe
driver=$build/tests/e2e/pcpos-console-driver.exe
if [[ -f "$console" && -f "$driver" ]]; then
  drive_console "console driven through window messages" "$(windows_path "$console")" "$port"
else
  failed=$((failed + 1)); printf '  FAIL  %-58s %s\n' "console driven through window messages" "$console or $driver missing"
fi

rc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || rc=$?
now=$(inproc_server)
ok=0; [[ $rc -eq 0 && -z "$now" ]] || ok=1
check "unregister removes our own entry" $ok "regsvr32 /u exit $rc"

# Only on request does the program answer with its own reference component.
cli_run out err version --reference
ok=0
[[ $rc -eq 0 && "$(sed -n 2p <<<"$out")" == "Answered by: built-in reference" ]] || ok=1
check "version --reference answers with the built-in component" $ok "exit $rc, '$(sed -n 2p <<<"$out")'"

echo "windows-$arch end to end: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

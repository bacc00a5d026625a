#!/usr/bin/env bash
# End to end under Wine, for one bitness: the console and pcpos-cli.exe
# against a component they did not ship. pcpos-standin.dll (tests/standin) is
# registered machine-wide in the build's own Wine prefix, the way a vendor's
# installer registers its component; pcpos-console-driver.exe drives the
# console against it, and pcpos-cli.exe runs its requests, once per event
# style (PCPOS_STANDIN_STYLE, inherited by both). Before that, with nothing
# registered under the class id, both must fail activation: proof that these
# runs reach the registry.
#
#   scripts/wine-standin.sh x64|x86 [STYLE...]
#
# All styles by default. Prints one line per case and a closing
# "N passed, N failed" line; exits 1 on a failure. The stand-in and our own
# DLL serve the same class id; this script leaves the class unregistered,
# as scripts/wine-e2e.sh expects to find it.
set -euo pipefail
arch=${1:?usage: wine-standin.sh x64|x86 [STYLE...]}
shift
cd "$(dirname "$0")/.."
build=build/windows-$arch
console=$build/console/pcpos-console.exe
driver=$build/tests/e2e/pcpos-console-driver.exe
dll=$build/tests/e2e/standin/pcpos-standin.dll
cli=$build/cli/pcpos-cli.exe
for f in "$console" "$driver" "$dll" "$cli"; do
  [[ -f "$f" ]] || { echo "wine-standin.sh: $f is missing; build it first" >&2; exit 2; }
done
styles=("$@")
[[ ${#styles[@]} -gt 0 ]] || styles=(post worker unknown byref-dispatch byref-variant extra-argument
  logs-lbound1 logs-untyped-dispatch logs-untyped-unknown logs-empty silent no-events put-raises)

xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1280x1024x24 5>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  [[ -s "$display_file" ]] || { echo "wine-standin.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

source scripts/wine-checks.sh
dll_path=$(windows_path "$dll")
console_path=$(windows_path "$console")
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
libid='{78050834-1AD3-4B19-B21B-7F3B74CDCC38}'
classes='HKLM\Software\Classes'
key="$classes\\CLSID\\$clsid"

value() {  # value KEY [NAME]: the REG_SZ value, default value without NAME
  local args=(/ve) name='\(Default\)'
  [[ $# -gt 1 ]] && { args=(/v "$2"); name=$2; }
  wine_run reg query "$1" "${args[@]}" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ *$name +REG_SZ +(.*)\$/\\1/p" | head -n 1 || true
}
drive() { local name=$1; shift; drive_console "$name" "$console_path" "$@"; }  # drive NAME ARGS...
short() { local t=${1//$'\n'/ | }; [[ ${#t} -gt 150 ]] && t="${t:0:150}..."; echo "$t"; }

# The stand-in notes each request and abort it is given in this file
# (PCPOS_STANDIN_JOURNAL, a Windows path), one name a line.
journal=$(mktemp)
export PCPOS_STANDIN_JOURNAL
PCPOS_STANDIN_JOURNAL=$(windows_path "$journal")
calls() { tr -d '\r' <"$journal" | paste -sd, -; }

# The port the console's cases type; the stand-in echoes it with the other
# settings in OptionalField.
port=4321
settings_echo="127.0.0.1:$port type 0 retry 5000,4000,5000 response 120000,5000,5000"
sale_args=(sale --ip 127.0.0.1 --port "$port" --json)
sale_json() {  # sale_json AMOUNT RESPONSE-CODE MESSAGE STATUS-CODE STATUS
  printf '{"TransactionNo":"TN-%s","OrderId":"ORDER-%s","TerminalId":"TERM-31","MerchantId":"MERCH-41",' "$1" "$1"
  printf '"CardNo":"603799******1234","Rrn":"RRN-%s","ProcessingCode":"000000","TransactionDate":"1403/09/24",' "$1"
  printf '"TransactionTime":"20:15:30","ResponseCode":"%s","ResponseMsg":"%s","PcPosStatusCode":%s,' "$2" "$3" "$4"
  printf '"PcPosStatus":"%s","OptionalField":"%s"}' "$5" "$settings_echo"
}
logs_json() {  # logs_json N: the stand-in's entries 1..N and its status
  local k entries=""
  for ((k = 1; k <= $1; k++)); do
    [[ -n "$entries" ]] && entries+=,
    entries+="{\"Amount\":\"${k}00\",\"CardNo\":\"card-$k\",\"TransactionNo\":\"tn-$k\",\"Rrn\":\"rrn-$k\","
    entries+="\"TransactionDate\":\"date-$k\",\"TransactionTime\":\"time-$k\",\"ResponseCode\":\"rc-$k\"}"
  done
  printf '{"entries":[%s],"StatusCode":%d,"StatusText":"Listed %d of type 1"}' "$entries" $((70 + $1)) "$1"
}

# A sale the stand-in answers at once: every field of the one result, the
# exit status, nothing on stderr.
cli_sale() {  # cli_sale STYLE AMOUNT WANTED-EXIT RESPONSE-CODE MESSAGE STATUS-CODE STATUS
  local style=$1 amount=$2 want_rc=$3 want out err ok=0
  want=$(sale_json "$amount" "$4" "$5" "$6" "$7")
  : >"$journal"
  cli_run out err "${sale_args[@]}" --amount "$amount"
  [[ $rc -eq $want_rc && "$out" == "$want" && -z "$err" && "$(calls)" == AsyncSaleTransaction ]] || ok=1
  local detail="status $6, every field, the settings echoed"
  [[ $ok -eq 0 ]] || detail="stdout '$(short "$out")', stderr '$(short "$err")', calls '$(calls)'"
  check "standin $style: cli sale $amount" $ok "exit $rc, $detail"
}

# Ctrl+C during a sale the stand-in holds (3000): as scripts/wine-e2e.sh does
# it, SIGINT to the process wine-run.sh became, once the stand-in has the
# sale. The abort's own result ends the wait.
standin_holds_sale() { [[ "$(calls)" == AsyncSaleTransaction* ]]; }
cli_sale_aborted() {  # cli_sale_aborted STYLE
  local style=$1 outf errf pid held=0 rc=0 out err told ok=0 want
  outf=$(mktemp) errf=$(mktemp)
  : >"$journal"
  scripts/wine-run.sh "$arch" "$cli" "${sale_args[@]}" --amount 3000 >"$outf" 2>"$errf" &
  pid=$!
  interrupt_once_held "$pid" standin_holds_sale
  out=$(tr -d '\r' <"$outf") err=$(tr -d '\r' <"$errf")
  rm -f "$outf" "$errf"
  told=$(grep -c '^Aborting the sale; waiting for its result' <<<"$err" || true)
  want=$(sale_json 3000 "" "" -3 "Aborted by the operator")
  [[ $held -eq 1 && $rc -eq 2 && "$out" == "$want" && $told -eq 1 &&
     "$(calls)" == AsyncSaleTransaction,AbortOperation ]] || ok=1
  local detail="status -3, one result, the abort announced"
  [[ $ok -eq 0 ]] || detail="held $held, stdout '$(short "$out")', stderr '$(short "$err")', calls '$(calls)'"
  check "standin $style: cli Ctrl+C aborts a held sale (3000)" $ok "exit $rc, $detail"
}

cli_logs() {  # cli_logs STYLE ENTRIES
  local style=$1 n=$2 want out err ok=0
  want=$(logs_json "$n")
  : >"$journal"
  cli_run out err logs --ip 127.0.0.1 --port "$port" --count 3 --json
  [[ $rc -eq 1 && "$out" == "$want" && -z "$err" && "$(calls)" == AsyncLastTransactions ]] || ok=1
  local detail="$n entries, status $((70 + n))"
  [[ $ok -eq 0 ]] || detail="stdout '$(short "$out")', stderr '$(short "$err")'"
  check "standin $style: cli logs --count 3" $ok "exit $rc, $detail"
}

# The cases pcpos-cli.exe can run against each style.
cli_cases() {  # cli_cases STYLE
  local style=$1 out err ok
  case $style in
    post|worker|unknown|byref-dispatch|byref-variant|extra-argument)
      cli_sale "$style" 10000 0 00 Approved 0 Succeeded
      cli_sale "$style" 1051 1 51 "Insufficient funds" 1 Declined
      cli_sale_aborted "$style" ;;
  esac
  case $style in
    # worker: Wine 8 marshals no interface elements of an array between
    # apartments, so its log list is not read there (docs/windows.md).
    post|unknown|byref-dispatch|byref-variant|extra-argument|logs-lbound1|logs-untyped-*) cli_logs "$style" 3 ;;
    logs-empty) cli_logs "$style" 0 ;;
    silent)
      # It never answers: at the limit the program asks for the abort, which
      # the stand-in notes, and after the grace it gives up.
      : >"$journal"
      cli_run out err "${sale_args[@]}" --amount 10000 --timeout 2
      ok=0
      [[ $rc -eq 4 && -z "$out" && "$(calls)" == AsyncSaleTransaction,AbortOperation &&
         "$err" == $'No result within 2 s; aborting the sale; waiting 10 s more for its result.\nNo result within 2 s.' ]] || ok=1
      check "standin $style: cli sale --timeout 2 aborts, then gives up" $ok \
        "exit $rc, calls '$(calls)', stderr '$(short "$err")'" ;;
    no-events)
      # No result could ever arrive: nothing is started, at once (the
      # --timeout only bounds a wait that should not begin).
      local what
      for what in sale logs; do
        : >"$journal"
        if [[ $what == sale ]]; then
          cli_run out err "${sale_args[@]}" --amount 10000 --timeout 2
          what="sale"
        else
          cli_run out err logs --ip 127.0.0.1 --port "$port" --count 3 --json --timeout 2
          what="log request"
        fi
        ok=0
        [[ $rc -eq 3 && -z "$out" && -z "$(calls)" &&
           "$err" == "The payment component offers no events, so the result of the $what could never arrive; nothing was started." ]] || ok=1
        check "standin $style: cli $what not started" $ok "exit $rc, calls '$(calls)', stderr '$(short "$err")'"
      done ;;
    put-raises)
      : >"$journal"
      cli_run out err "${sale_args[@]}" --amount 10000
      ok=0
      [[ $rc -eq 3 && -z "$out" && -z "$(calls)" && "$err" == "The stand-in refuses the amount '10000'" ]] || ok=1
      check "standin $style: cli sale refused with the description" $ok "exit $rc, stderr '$(short "$err")'" ;;
  esac
}

unregister_all() {
  wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || true
  wine_run reg delete "$key" /f >/dev/null 2>&1 || true
}

wine_run --start >/dev/null
trap 'unregister_all; rm -f "$journal"; [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
unregister_all

echo "== windows-$arch: the console and pcpos-cli against the stand-in component under Wine"
drive "console with nothing registered" --unregistered
# The program has no component of its own to fall back on: the window's
# activation text. Wine has no text for REGDB_E_CLASSNOTREG; the system's
# own is accepted too.
cli_run out err version
ok=1
for text in "OLE error 80040154" "Class not registered"; do
  [[ $rc -eq 3 && -z "$out" && "$err" == "$text, ClassID: $clsid." ]] && ok=0
done
check "cli version with nothing registered fails activation" $ok "exit $rc, stderr '$(short "$err")'"

rc=0; wine_run regsvr32 /s "$dll_path" >/dev/null 2>&1 || rc=$?
server=$(value "$key\\InprocServer32")
model=$(value "$key\\InprocServer32" ThreadingModel)
progid=$(value "$key\\ProgID")
tlb=$(wine_run reg query "$classes\\TypeLib\\$libid\\1.0\\0" /s 2>/dev/null | tr -d '\r' | grep -c 'pcpos-standin.dll' || true)
# A failed test must not end the script (set -e): its status goes to check.
ok=0
[[ $rc -eq 0 && "${server,,}" == *pcpos-standin.dll && "$model" == Both && -n "$progid" &&
   "$(value "$classes\\$progid\\CLSID")" == "$clsid" && $tlb -ge 1 ]] || ok=1
check "stand-in registered machine-wide with its type library" $ok \
  "regsvr32 exit $rc, ThreadingModel ${model:-none}, ProgID ${progid:-none}, type library ${tlb}"

cli_run out err version
answered=$(sed -n 2p <<<"$out")
ok=0
[[ $rc -eq 0 && "$(sed -n 1p <<<"$out")" == "Stand-in 4.2.0.7" &&
   "${answered,,}" == "answered by: ${dll_path,,} (inprocserver32)" ]] || ok=1
check "cli version answered by the stand-in's DLL" $ok "exit $rc, '$answered'"

for style in "${styles[@]}"; do
  PCPOS_STANDIN_STYLE=$style drive "standin $style: console driven" --standin "$style"
  PCPOS_STANDIN_STYLE=$style cli_cases "$style"
done

rc=0; wine_run regsvr32 /s /u "$dll_path" >/dev/null 2>&1 || rc=$?
server=$(value "$key\\InprocServer32")
tlb=gone
wine_run reg query "$classes\\TypeLib\\$libid" >/dev/null 2>&1 && tlb=left
ok=0
[[ $rc -eq 0 && -z "$server" && $tlb == gone ]] || ok=1
check "stand-in unregistered, type library included" $ok "regsvr32 /u exit $rc, type library $tlb"

echo "windows-$arch stand-in end to end: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

#!/usr/bin/env bash
# `pcpos-cli call` and `run` end to end under Wine, for one bitness: every
# operation of the component's interface through pcpos-cli.exe against a
# component we did not ship (pcpos-standin.dll, registered machine-wide with
# its type library; then its `untyped` style, which describes nothing), the
# same in one `run` script on one instance, a piped `shell`, and a few
# through our own registered DLL against the Linux terminal simulator.
#
#   scripts/wine-call.sh x64|x86 [SIMULATOR]
#
# SIMULATOR defaults to the Linux debug build's pcpos-simulator. Prints one
# line per case and a closing "N passed, N failed" line; exits 1 on a
# failure. Leaves the component's class unregistered, as the other Wine
# scripts expect to find it.
set -euo pipefail
arch=${1:?usage: wine-call.sh x64|x86 [SIMULATOR]}
cd "$(dirname "$0")/.."
simulator=${2:-build/debug/simulator/pcpos-simulator}
build=build/windows-$arch
cli=$build/cli/pcpos-cli.exe
standin=$build/tests/e2e/standin/pcpos-standin.dll
ours=$build/component/pcpos-component.dll
for f in "$simulator" "$cli" "$standin" "$ours"; do
  [[ -f "$f" ]] || { echo "wine-call.sh: $f is missing; build it first" >&2; exit 2; }
done

source scripts/wine-checks.sh
clsid='{24AF1275-4E31-4F79-AD99-80AD5945066A}'
key="HKLM\\Software\\Classes\\CLSID\\$clsid"
standin_path=$(windows_path "$standin")
ours_path=$(windows_path "$ours")

journal=$(mktemp)
log=$(mktemp)
script=$(mktemp)
sim=""
export PCPOS_STANDIN_JOURNAL
PCPOS_STANDIN_JOURNAL=$(windows_path "$journal")
unregister_all() {
  wine_run regsvr32 /s /u "$standin_path" >/dev/null 2>&1 || true
  wine_run regsvr32 /s /u "$ours_path" >/dev/null 2>&1 || true
  wine_run reg delete "$key" /f >/dev/null 2>&1 || true
}
trap 'unregister_all; [[ -n "$sim" ]] && kill "$sim" 2>/dev/null; rm -f "$journal" "$log" "$script"' EXIT

short() { local t=${1//$'\n'/ | }; [[ ${#t} -gt 160 ]] && t="${t:0:160}..."; echo "$t"; }
# The stand-in's journal: the calls it was given, one a line.
calls() { tr -d '\r' <"$journal" | paste -sd '|' -; }
has_line() { grep -qxF -- "$2" <<<"$1"; }  # has_line TEXT LINE

# call_case NAME WANTED-EXIT WANTED-JOURNAL LINES -- ARGS...: pcpos-cli.exe
# call ARGS; the exit status, the stand-in's journal (empty: not checked) and
# every one of LINES (newline-separated) among stdout's lines.
call_case() {
  local name=$1 want_rc=$2 want_calls=$3 lines=$4 out err ok=0 line missing=""
  shift 5
  : >"$journal"
  cli_run out err call "$@"
  while IFS= read -r line; do
    [[ -z "$line" ]] && continue
    has_line "$out" "$line" || missing+="'$line' "
  done <<<"$lines"
  [[ $rc -eq $want_rc && -z "$missing" ]] || ok=1
  [[ -z "$want_calls" || "$(calls)" == "$want_calls" ]] || ok=1
  local detail="exit $rc"
  [[ $ok -eq 0 ]] ||
    detail="exit $rc, missing ${missing:-none}, calls '$(calls)', stdout '$(short "$out")', stderr '$(short "$err")'"
  check "$name" $ok "$detail"
}

wine_run --start >/dev/null
unregister_all

echo "== windows-$arch pcpos-cli call and run under Wine"

rc=0; wine_run regsvr32 /s "$standin_path" >/dev/null 2>&1 || rc=$?
ok=0; [[ $rc -eq 0 ]] || ok=1
check "stand-in registered with its type library" $ok "regsvr32 exit $rc"

# --- every operation, against the stand-in's type information -------------
# Its results carry fields the interface does not list (a transaction's
# Amount and BillId, a log's Id, a card's HolderName): they show only when
# read from type information. Each kind of transaction has its own
# processing code.
settings=(--ip 127.0.0.1 --port 4321 --amount 1000)
tx() {  # tx PROCESSING-CODE: lines every transaction result of that kind shows
  printf 'Amount: 1000\nProcessingCode: %s\nResponseCode: 00\nPcPosStatusCode: 0\n' "$1"
}
event() { printf 'Event: %s\n' "$1"; }
export PCPOS_STANDIN_STYLE=post

call_case "standin: SetBillInfo" 0 'SetBillInfo(bill-1,pay-2)' '' -- SetBillInfo bill-1 pay-2
call_case "standin: SetSaleId" 0 'SetSaleId(sale-1)' 'true' -- SetSaleId sale-1
call_case "standin: SetSaleId empty is false" 1 'SetSaleId()' 'false' -- SetSaleId ''
call_case "standin: AsyncBillPaymentTransaction" 0 'AsyncBillPaymentTransaction' \
  "$(event 'BillPaymentResultEvent (17)'; tx 170000)" -- AsyncBillPaymentTransaction "${settings[@]}"
call_case "standin: SetMultiMerchantsData" 0 'SetMultiMerchantsData(m-1,-2)' 'true' -- \
  SetMultiMerchantsData -- m-1 -2
call_case "standin: AbortOperation" 0 'AbortOperation' '' -- AbortOperation
call_case "standin: AsyncSaleTransaction" 0 'AsyncSaleTransaction' \
  "$(event 'SaleResultEvent (16)'; tx 000000)" -- AsyncSaleTransaction "${settings[@]}"
call_case "standin: PcPosSearchPos" 0 'PcPosSearchPos(8888,16)' '' -- PcPosSearchPos 8888 '$10'
call_case "standin: NewPcPos" 0 'NewPcPos' '' -- NewPcPos
call_case "standin: GetSerialPort" 0 '' 'COM7,COM9' -- GetSerialPort
call_case "standin: AsyncInquiriedIdentifiedTransaction" 0 'AsyncInquiriedIdentifiedTransaction' \
  "$(event 'InquiriedIdentifiedResultEvent (18)'; tx 310000)" -- AsyncInquiriedIdentifiedTransaction "${settings[@]}"
call_case "standin: AsyncGovernmentInquiriedIdentifiedTransaction" 0 \
  'AsyncGovernmentInquiriedIdentifiedTransaction' \
  "$(event 'GovernmentInquiriedIdentifiedResultEvent (19)'; tx 320000)" -- \
  AsyncGovernmentInquiriedIdentifiedTransaction "${settings[@]}"
# A log result's status is positive here (70 and the count): exit status 1.
call_case "standin: AsyncLastTransactions" 1 'AsyncLastTransactions' \
  "$(event 'LogResultEvent (21)'; printf 'Logs:\n  [0]\n    Id: 1\n  [1]\n    Id: 2\nStatusCode: 72\n')" -- \
  AsyncLastTransactions 2 1
call_case "standin: SetCardInfo" 0 'SetCardInfo(card-1)' 'true' -- SetCardInfo card-1
call_case "standin: AsyncCardInfo" 0 'AsyncCardInfo' \
  "$(event 'CardInfoResultEvent (22)'; printf 'PcPosStatusCode: 0\n')" -- AsyncCardInfo
call_case "standin: StartGettingCardInfo" 0 'StartGettingCardInfo' '' -- StartGettingCardInfo
call_case "standin: StopGettingCardInfo" 0 'StopGettingCardInfo' '' -- StopGettingCardInfo
call_case "standin: SetMultiMerchantsDataWithIban" 0 'SetMultiMerchantsDataWithIban(t-1,m-2,v-3,4)' 'true' -- \
  SetMultiMerchantsDataWithIban t-1 m-2 v-3 4
call_case "standin: SyncCardInfo" 0 'SyncCardInfo' "$(printf 'HolderName: STAND-IN HOLDER\nPcPosStatusCode: 0\n')" -- \
  SyncCardInfo
call_case "standin: SyncSaleTransaction" 0 'SyncSaleTransaction' "$(tx 000000)" -- \
  SyncSaleTransaction "${settings[@]}"
call_case "standin: SyncSaleTransaction declined" 1 'SyncSaleTransaction' \
  "$(printf 'Amount: 1051\nResponseCode: 51\nPcPosStatusCode: 1\n')" -- \
  SyncSaleTransaction --ip 127.0.0.1 --port 4321 --amount 1051
call_case "standin: SyncInquiriedIdentifiedTransaction" 0 'SyncInquiriedIdentifiedTransaction' "$(tx 310000)" -- \
  SyncInquiriedIdentifiedTransaction "${settings[@]}"
call_case "standin: SyncGovernmentInquiriedIdentifiedTransaction" 0 \
  'SyncGovernmentInquiriedIdentifiedTransaction' "$(tx 320000)" -- \
  SyncGovernmentInquiriedIdentifiedTransaction "${settings[@]}"
call_case "standin: SyncLastTransactions" 1 'SyncLastTransactions(3,1)' \
  "$(printf 'Logs:\n  [2]\nStatusCode: 73\n')" -- SyncLastTransactions 3 1
call_case "standin: SetOrderId" 0 'SetOrderId(ord-7)' 'true' -- SetOrderId ord-7
call_case "standin: SyncSearch" 1 'SyncSearch' "$(printf 'Logs:\nStatusCode: 72\n')" -- SyncSearch
call_case "standin: AsyncSearch" 1 'AsyncSearch' "$(event 'LogResultEvent (21)'; printf 'Logs:\nStatusCode: 72\n')" -- \
  AsyncSearch
call_case "standin: SyncLastTransactionsV2" 1 'SyncLastTransactionsV2(1,1)' "$(printf 'Logs:\n  [0]\nStatusCode: 71\n')" -- \
  SyncLastTransactionsV2 1 1
call_case "standin: AsyncLastTransactionsV2" 1 'AsyncLastTransactionsV2(1,1)' \
  "$(event 'LogResultEvent (21)'; printf 'StatusCode: 71\n')" -- AsyncLastTransactionsV2 1 1
call_case "standin: SetSearchParam" 0 'SetSearchParam(a=1;b=2)' 'true' -- SetSearchParam 'a=1;b=2'
call_case "standin: SyncBillPaymentTransaction" 0 'SyncBillPaymentTransaction' "$(tx 170000)" -- \
  SyncBillPaymentTransaction "${settings[@]}"
call_case "standin: SyncGetAccounts" 0 'SyncGetAccounts' "$(printf 'DefaultAccount: 0101-77-1\nStatusCode: 0\n')" -- \
  SyncGetAccounts
call_case "standin: AsyncGetAccounts is refused" 3 'AsyncGetAccounts' '' -- AsyncGetAccounts
call_case "standin: SyncGetPosDeviceInfo" 0 'SyncGetPosDeviceInfo' "$(printf 'Model: Stand-in T9\nPcPosStatusCode: 0\n')" -- \
  SyncGetPosDeviceInfo
call_case "standin: AsyncGetPosDeviceInfo is refused" 3 'AsyncGetPosDeviceInfo' '' -- AsyncGetPosDeviceInfo
call_case "standin: SyncFixedDutyTransaction" 0 'SyncFixedDutyTransaction' "$(tx 500000)" -- \
  SyncFixedDutyTransaction "${settings[@]}"
call_case "standin: AsyncFixedDutyTransaction" 0 'AsyncFixedDutyTransaction' \
  "$(event 'SaleResultEvent (16)'; tx 500000)" -- AsyncFixedDutyTransaction "${settings[@]}"
call_case "standin: SyncFixedDutyTransaction_2" 0 'SyncFixedDutyTransaction_2(3,14,2,ord-9)' \
  "$(tx 500000; printf 'OptionalField: providerId=3;serviceCode=14;count=2;OrderId=ord-9\n')" -- \
  SyncFixedDutyTransaction_2 3 14 2 ord-9 "${settings[@]}"
call_case "standin: AsyncFixedDutyTransaction_2" 0 'AsyncFixedDutyTransaction_2(4,15,1,ord-8)' \
  "$(event 'SaleResultEvent (16)'; tx 500000; printf 'OptionalField: providerId=4;serviceCode=15;count=1;OrderId=ord-8\n')" -- \
  AsyncFixedDutyTransaction_2 4 15 1 ord-8 "${settings[@]}"
call_case "standin: SyncFoodBasket" 0 'SyncFoodBasket' "$(tx 510000)" -- SyncFoodBasket "${settings[@]}"
call_case "standin: AsyncFoodBasket" 0 'AsyncFoodBasket' "$(event 'SaleResultEvent (16)'; tx 510000)" -- \
  AsyncFoodBasket "${settings[@]}"
call_case "standin: SyncFoodSafety" 0 'SyncFoodSafety' "$(tx 520000)" -- SyncFoodSafety "${settings[@]}"
call_case "standin: AsyncFoodSafety" 0 'AsyncFoodSafety' "$(event 'SaleResultEvent (16)'; tx 520000)" -- \
  AsyncFoodSafety "${settings[@]}"
call_case "standin: SyncGovernmentInquiriedIdentifiedTransaction_2" 0 \
  'SyncGovernmentInquiriedIdentifiedTransaction_2(ids-1,ord-6)' \
  "$(tx 320000; printf 'OptionalField: saleIdsInfo=ids-1;OrderId=ord-6\n')" -- \
  SyncGovernmentInquiriedIdentifiedTransaction_2 ids-1 ord-6 "${settings[@]}"
call_case "standin: AsyncGovernmentInquiriedIdentifiedTransaction_2" 0 \
  'AsyncGovernmentInquiriedIdentifiedTransaction_2(ids-2,ord-5)' \
  "$(event 'GovernmentInquiriedIdentifiedResultEvent (19)'; tx 320000; printf 'OptionalField: saleIdsInfo=ids-2;OrderId=ord-5\n')" -- \
  AsyncGovernmentInquiriedIdentifiedTransaction_2 ids-2 ord-5 "${settings[@]}"

# Values remembered by the Set... calls show in later results, and --set
# writes by name before the call.
call_case "standin: --set then a property read" 0 '' 'SN-42' -- SerialNo --set SerialNo=SN-42

# JSON: one object, the event named, the fields typed.
: >"$journal"
cli_run out err call AsyncCardInfo --json
ok=0
python3 - "$out" 2>/dev/null <<'EOF' || ok=1
import json, sys
j = json.loads(sys.argv[1])
assert j["member"] == "AsyncCardInfo" and j["event"] == "CardInfoResultEvent" and j["dispid"] == 22, j
r = j["result"]
assert isinstance(r["PcPosStatusCode"], int) and r["PcPosStatusCode"] == 0, r
assert len(r) > 3 and all(isinstance(k, str) for k in r), r
EOF
check "standin: --json of an event's record" $ok "exit $rc, '$(short "$out")'"

# --- run: every operation the stand-in answers, in one script ---------------
# One instance for the whole script: what the Set... lines leave with the
# stand-in comes back in the later results (BillId, PayId, SaleId, OrderId,
# the search text). The log results' positive statuses (1) do not end it
# with --keep-going, which then exits with the highest status, 1.
cat >"$script" <<'EOF'
# every operation the stand-in answers
SetBillInfo bill-1 pay-2
SetSaleId sale-3
AsyncBillPaymentTransaction
SetMultiMerchantsData -- m-1 -2
AbortOperation
SetOrderId "ord 4"
AsyncSaleTransaction
PcPosSearchPos 8888 16 --timeout 2
NewPcPos
GetSerialPort
AsyncInquiriedIdentifiedTransaction
AsyncGovernmentInquiriedIdentifiedTransaction
AsyncLastTransactions 2 1
SetCardInfo card-1
AsyncCardInfo
StartGettingCardInfo
StopGettingCardInfo
SetMultiMerchantsDataWithIban t-1 m-2 v-3 4
SyncCardInfo
SyncSaleTransaction
SyncInquiriedIdentifiedTransaction
SyncGovernmentInquiriedIdentifiedTransaction
SyncLastTransactions 3 1
SetSearchParam "a=1; b=2"
SyncSearch
AsyncSearch
SyncLastTransactionsV2 1 1
AsyncLastTransactionsV2 1 1
SyncBillPaymentTransaction
SyncGetAccounts
SyncGetPosDeviceInfo
SyncFixedDutyTransaction
AsyncFixedDutyTransaction
SyncFixedDutyTransaction_2 3 14 2 ord-9
AsyncFixedDutyTransaction_2 4 15 1 ord-8
SyncFoodBasket
AsyncFoodBasket
SyncFoodSafety
AsyncFoodSafety
SyncGovernmentInquiriedIdentifiedTransaction_2 ids-1 ord-6
AsyncGovernmentInquiriedIdentifiedTransaction_2 ids-2 ord-5
SerialNo --set SerialNo=SN-42
EOF
: >"$journal"
cli_run out err run "$(windows_path "$script")" "${settings[@]}" --json --keep-going
ok=0
python3 - "$out" "$(cat "$script")" "$(calls)" 2>/dev/null <<'EOF' || ok=1
import json, sys
steps = [json.loads(line) for line in sys.argv[1].splitlines()]
lines = [l for l in sys.argv[2].splitlines() if l and not l.startswith("#")]
assert [s["member"] for s in steps] == [l.split()[0] for l in lines], [s["member"] for s in steps]
by = {s["member"]: s for s in steps}
bill = by["AsyncBillPaymentTransaction"]["result"]
assert (bill["BillId"], bill["PayId"], bill["SaleId"], bill["ProcessingCode"]) == ("bill-1", "pay-2", "sale-3", "170000"), bill
assert by["AsyncSaleTransaction"]["result"]["OrderId"] == "ord 4", by["AsyncSaleTransaction"]
assert by["SyncSaleTransaction"]["result"]["OrderId"] == "ord 4"
assert by["PcPosSearchPos"] == {"member": "PcPosSearchPos", "event": "PosDiscoveryEvent", "dispid": 20,
                                "result": "127.0.0.1:8888"}, by["PcPosSearchPos"]
assert by["SyncSearch"]["result"]["StatusText"] == "Found 2 for 'a=1; b=2'", by["SyncSearch"]
assert by["AsyncLastTransactions"]["result"]["StatusCode"] == 72
assert by["SerialNo"]["result"] == "SN-42"
assert by["AsyncFixedDutyTransaction_2"]["result"]["OrderId"] == "ord-8"
# The stand-in saw the operations in the script's order, on one instance
# (it does not journal the reads of GetSerialPort and the properties).
seen = [c.split("(")[0] for c in sys.argv[3].split("|")]
assert seen == [l.split()[0] for l in lines if l.split()[0] not in ("GetSerialPort", "SerialNo")], seen
EOF
[[ $rc -eq 1 && -z "$err" ]] || ok=1
check "run: every operation in one script, one instance, JSON Lines" $ok \
  "exit $rc, $(wc -l <<<"$out") lines, stderr '$(short "$err")'"

# Without --keep-going the first failing line ends the script.
printf 'SetOrderId o-1\nSyncLastTransactions 1 1\nGetSerialPort\n' >"$script"
: >"$journal"
cli_run out err run "$(windows_path "$script")"
ok=0
[[ $rc -eq 1 && "$(calls)" == 'SetOrderId(o-1)|SyncLastTransactions(1,1)' ]] || ok=1
check "run: the first failing line ends the script" $ok "exit $rc, calls '$(calls)'"

# A wrong script runs nothing, and says where.
printf 'SetOrderId o-1\nSyncEverything\nSetBillInfo one\n' >"$script"
: >"$journal"
cli_run out err run - <"$script"
ok=0
[[ $rc -eq 64 && -z "$(calls)" && -z "$out" && "$err" == "stdin:2: Unknown member 'SyncEverything'; \`pcpos-cli members\` lists them.
stdin:3: SetBillInfo takes 2 arguments (billId: text, payId: text), 1 given.
Nothing was run." ]] || ok=1
check "run: script errors from stdin with their lines, nothing called" $ok "exit $rc, stderr '$(short "$err")'"

# The shell from a pipe: the lines plainly, what follows exit not run.
: >"$journal"
cli_run out err shell "${settings[@]}" < <(printf 'SetOrderId "ord 5"\nNope\nAsyncSaleTransaction\nexit\nNewPcPos\n')
ok=0
[[ $rc -eq 0 && "$(calls)" == 'SetOrderId(ord 5)|AsyncSaleTransaction' &&
   "$err" == "Unknown member 'Nope'; \`pcpos-cli members\` lists them." ]] || ok=1
{ has_line "$out" 'OrderId: ord 5' && has_line "$out" 'Event: SaleResultEvent (16)'; } || ok=1
check "shell: a piped session on one instance" $ok "exit $rc, calls '$(calls)', stderr '$(short "$err")'"

# --- without type information: the fields the interface lists --------------
export PCPOS_STANDIN_STYLE=untyped
listed=$(printf '%s\n' ProcessingCode TransactionNo TransactionTime TerminalId MerchantId OptionalField CardNo \
  TransactionDate Rrn ResponseCode ResponseMsg PcPosStatusCode PcPosStatus OrderId)
: >"$journal"
cli_run out err call SyncSaleTransaction "${settings[@]}"
ok=0
[[ $rc -eq 0 && "$(cut -d: -f1 <<<"$out")" == "$listed" && -z "$err" ]] || ok=1
check "untyped: a transaction's listed fields in their order" $ok "exit $rc, '$(short "$out")'"
cli_run out err call SyncCardInfo
ok=0
[[ $rc -eq 0 && -z "$out" &&
   "$err" == "The payment component describes no fields of _PcPosCardInfo, and the interface lists none." ]] || ok=1
check "untyped: a card record says it has no fields to show" $ok "exit $rc, stderr '$(short "$err")'"
call_case "untyped: a log result's listed fields" 1 'AsyncSearch' \
  "$(event 'LogResultEvent (21)'; printf 'Logs:\n  [0]\n    TransactionNo: tn-1\n  [1]\nStatusCode: 72\n')" -- AsyncSearch
unset PCPOS_STANDIN_STYLE

rc=0; wine_run regsvr32 /s /u "$standin_path" >/dev/null 2>&1 || rc=$?
ok=0; [[ $rc -eq 0 ]] || ok=1
check "stand-in unregistered" $ok "regsvr32 /u exit $rc"

# --- our DLL, registered with its type library, against the simulator ------
rc=0; wine_run regsvr32 /s "$ours_path" >/dev/null 2>&1 || rc=$?
ok=0; [[ $rc -eq 0 ]] || ok=1
check "our DLL registered with its type library" $ok "regsvr32 exit $rc"
"$simulator" --listen 127.0.0.1 --port 0 >"$log" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q 'listening on' "$log" && break; sleep 0.1; done
port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$log" | head -n 1 | cut -d: -f2)
[[ -n "$port" ]] || { echo "wine-call.sh: the simulator did not start" >&2; cat "$log" >&2; exit 1; }
sim_settings=(--ip 127.0.0.1 --port "$port")

# Amount is not among the fields the interface lists: it shows only when the
# record is read from our type library.
call_case "ours: SyncSaleTransaction from the type library" 0 '' \
  "$(printf 'Amount: 1000\nResponseCode: 00\nPcPosStatusCode: 0\n')" -- SyncSaleTransaction "${sim_settings[@]}" --amount 1000
call_case "ours: AsyncSaleTransaction declined" 1 '' \
  "$(event 'SaleResultEvent (16)'; printf 'Amount: 1055\nResponseCode: 55\n')" -- \
  AsyncSaleTransaction "${sim_settings[@]}" --amount 1055
cli_run out err call AsyncLastTransactionsV2 2 1 "${sim_settings[@]}" --json
ok=0
python3 - "$out" 2>/dev/null <<'EOF' || ok=1
import json, sys
j = json.loads(sys.argv[1])
assert j["event"] == "LogResultEvent" and j["dispid"] == 21, j
r = j["result"]
assert [e["Amount"] for e in r["Logs"]] == ["1055", "1000"], r
assert r["StatusCode"] == 0 and "Outcome" in r["Logs"][0], r
EOF
check "ours: the journal from the type library, newest first" $ok "exit $rc, '$(short "$out")'"
cli_run out err call SyncCardInfo
ok=0
[[ $rc -eq 3 && -z "$out" && "$err" == "Card information is not supported by the reference component." ]] || ok=1
check "ours: an operation it does not offer is refused in its words" $ok "exit $rc, stderr '$(short "$err")'"

# A sale flow through our DLL: the order id set first comes back in the
# sale's result, and the journal lists that sale first.
printf 'SetOrderId "ord 6"\nAsyncSaleTransaction\nAsyncLastTransactionsV2 1 1\n' >"$script"
cli_run out err run "$(windows_path "$script")" "${sim_settings[@]}" --amount 1234 --json
ok=0
python3 - "$out" 2>/dev/null <<'EOF' || ok=1
import json, sys
steps = [json.loads(line) for line in sys.argv[1].splitlines()]
assert [s["member"] for s in steps] == ["SetOrderId", "AsyncSaleTransaction", "AsyncLastTransactionsV2"], steps
assert steps[0]["result"] is True
sale = steps[1]["result"]
assert sale["OrderId"] == "ord 6" and sale["ResponseCode"] == "00", sale
logs = steps[2]["result"]["Logs"]
assert logs[0]["Amount"] == "1234" and logs[0]["TransactionNo"] == sale["TransactionNo"], logs
EOF
[[ $rc -eq 0 ]] || ok=1
check "ours: run carries the order id into the sale and the journal" $ok \
  "exit $rc, '$(short "$out")', stderr '$(short "$err")'"

# Every flow an integrator ships, through our DLL on one instance: the
# script and what each line must answer are the Linux program test's
# (tests/cli/flows/).
flows=tests/cli/flows
cli_run out err run "$(windows_path "$flows/every-flow.txt")" "${sim_settings[@]}" --amount 10000 --json
ok=0
python3 - "$out" "$flows/every-flow.expected.json" 2>/dev/null <<'EOF' || ok=1
import json, sys
steps = [json.loads(line) for line in sys.argv[1].splitlines()]
expected = json.load(open(sys.argv[2]))
assert len(steps) == len(expected), (len(steps), len(expected))
for got, want in zip(steps, expected):
    assert got["member"] == want["member"], (got, want)
    assert got.get("event", "") == want.get("event", ""), (got, want)
    if "result" in want:
        assert got["result"] == want["result"], (got, want)
    r = got.get("result")
    for field in ("ProcessingCode", "OrderId"):
        if field in want:
            assert r[field] == want[field], (got, want)
    if "ProcessingCode" in want:
        assert r["ResponseCode"] == "00" and r["PcPosStatusCode"] == 0, got
    if "entries" in want:
        assert len(r["Logs"]) == want["entries"], got
    if "min_entries" in want:
        assert len(r["Logs"]) >= want["min_entries"], got
EOF
[[ $rc -eq 0 ]] || ok=1
check "ours: every flow in one run against the simulator" $ok \
  "exit $rc, '$(short "$out")', stderr '$(short "$err")'"

echo "windows-$arch pcpos-cli call and run: $passed passed, $failed failed"
[[ $failed -eq 0 ]]

"""`pcpos-cli call` and `run` end to end: every operation of the component's
interface through pcpos-cli.exe against a component we did not ship
(pcpos-standin.dll, registered machine-wide with its type library; then its
`untyped` style, which describes nothing), the same in one `run` script on
one instance, a piped `shell`, and a few through our own registered DLL
against the Linux terminal simulator. The member cases are the Linux call
test's (tests/cli/cases/members.json). Leaves the component's class
unregistered, as the other suites expect to find it."""

import json
import tempfile
from pathlib import Path

from harness import CLASS_KEY, Simulator, check_every_flow, closed_port, json_lines, short, windows_path

SETTINGS = ["--ip", "127.0.0.1", "--port", "4321", "--amount", "1000"]

# The stand-in's cases beyond the shared table.
EXTRA = [
    ("SetSaleId empty is false", 1, "SetSaleId()", ["false"], ["SetSaleId", ""]),
    ("SyncSaleTransaction declined", 1, "SyncSaleTransaction",
     ["Amount: 1051", "ResponseCode: 51", "PcPosStatusCode: 1"],
     ["SyncSaleTransaction", "--ip", "127.0.0.1", "--port", "4321", "--amount", "1051"]),
    # Values remembered by the Set... calls show in later results, and --set
    # writes by name before the call.
    ("--set then a property read", 0, "", ["SN-42"], ["SerialNo", "--set", "SerialNo=SN-42"]),
]

# Every operation the stand-in answers, in one script on one instance: what
# the Set... lines leave with the stand-in comes back in the later results.
EVERY_OPERATION = """# every operation the stand-in answers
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
"""

UNTYPED_TRANSACTION_FIELDS = ["ProcessingCode", "TransactionNo", "TransactionTime", "TerminalId", "MerchantId",
                              "OptionalField", "CardNo", "TransactionDate", "Rrn", "ResponseCode", "ResponseMsg",
                              "PcPosStatusCode", "PcPosStatus", "OrderId"]


def member_command(case):
    """The command line of a row: arguments that start with a dash after
    `--`; a transaction's settings after the arguments."""
    args = list(case["args"])
    if any(a.startswith("-") for a in args):
        args = ["--"] + args
    return [case["member"]] + args + (SETTINGS if case["standin"].get("settings") else [])


class Suite:
    def __init__(self, wine, checks, work):
        self.wine, self.checks, self.work = wine, checks, Path(work)
        self.cli = wine.path("cli/pcpos-cli.exe")
        self.standin = windows_path(wine.path("tests/e2e/standin/pcpos-standin.dll"))
        self.ours = windows_path(wine.path("component/pcpos-component.dll"))
        self.journal = self.work / "journal.txt"
        self.journal.write_text("")
        self.script = self.work / "script.txt"
        wine.env["PCPOS_STANDIN_JOURNAL"] = windows_path(self.journal)

    def calls(self):
        """The stand-in's journal: the calls it was given, one a line."""
        return "|".join(l for l in self.journal.read_text(errors="replace").replace("\r", "").splitlines())

    def cli_run(self, *args, stdin=None):
        return self.wine.run(self.cli, *args, stdin=stdin)

    def call_case(self, name, want_rc, want_calls, lines, args):
        """pcpos-cli.exe call ARGS: the exit status, the stand-in's journal
        (empty: not checked) and every one of LINES among stdout's lines."""
        self.journal.write_text("")
        r = self.cli_run("call", *args)
        got = r.out.splitlines()
        missing = [l for l in lines if l not in got]
        ok = r.rc == want_rc and not missing and (not want_calls or self.calls() == want_calls)
        detail = "exit %d" % r.rc
        if not ok:
            detail = "exit %d, missing %s, calls '%s', stdout '%s', stderr '%s'" % (
                r.rc, missing or "none", self.calls(), short(r.out), short(r.err))
        self.checks.check(name, ok, detail)

    def unregister_all(self):
        self.wine.regsvr32("/u", self.standin)
        self.wine.regsvr32("/u", self.ours)
        self.wine.reg_delete(CLASS_KEY)

    def json_check(self, name, r, check, extra_ok=True):
        """A check of JSON output by a function that raises on a mismatch."""
        try:
            check(r.out)
            ok, why = extra_ok, ""
        except (AssertionError, ValueError, KeyError, IndexError, TypeError) as e:
            ok, why = False, " (%s)" % short(repr(e), 300)
        self.checks.check(name, ok, "exit %d, '%s', stderr '%s'%s" % (r.rc, short(r.out), short(r.err), why))


def run(wine, checks, args):
    cli = wine.path("cli/pcpos-cli.exe")
    wine.need(cli, wine.path("tests/e2e/standin/pcpos-standin.dll"), wine.path("component/pcpos-component.dll"))
    sim = Simulator(args.simulator)
    with tempfile.TemporaryDirectory() as work:
        suite = Suite(wine, checks, work)
        try:
            wine.start()
            suite.unregister_all()
            print("== windows-%s pcpos-cli call and run under Wine" % wine.arch, flush=True)
            standin_cases(suite, Path(args.source))
            our_cases(suite, sim, Path(args.source))
        finally:
            sim.close()
            suite.unregister_all()


def standin_cases(s, source):
    wine, checks = s.wine, s.checks
    rc = wine.regsvr32(s.standin)
    checks.check("stand-in registered with its type library", rc == 0, "regsvr32 exit %d" % rc)

    # Every operation, against the stand-in's type information. Its results
    # carry fields the interface does not list (a transaction's Amount and
    # BillId, a log's Id, a card's HolderName): they show only when read from
    # type information. Each kind of transaction has its own processing code.
    wine.env["PCPOS_STANDIN_STYLE"] = "post"
    table = json.loads((source / "tests/cli/cases/members.json").read_text())
    for case in table:
        want = case["standin"]
        s.call_case("standin: " + case["member"], want["exit"], want["journal"], want["lines"], member_command(case))
    for name, want_rc, want_calls, lines, command in EXTRA:
        s.call_case("standin: " + name, want_rc, want_calls, lines, command)

    # JSON: one object, the event named, the fields typed.
    s.journal.write_text("")
    r = s.cli_run("call", "AsyncCardInfo", "--json")

    def card_record(out):
        j = json.loads(out)
        assert j["member"] == "AsyncCardInfo" and j["event"] == "CardInfoResultEvent" and j["dispid"] == 22, j
        record = j["result"]
        assert isinstance(record["PcPosStatusCode"], int) and record["PcPosStatusCode"] == 0, record
        assert len(record) > 3 and all(isinstance(k, str) for k in record), record
    s.json_check("standin: --json of an event's record", r, card_record)

    # run: one instance for the whole script. The log results' positive
    # statuses (1) do not end it with --keep-going, which then exits with
    # the highest status, 1.
    s.script.write_text(EVERY_OPERATION)
    s.journal.write_text("")
    r = s.cli_run("run", windows_path(s.script), *SETTINGS, "--json", "--keep-going")
    lines = [l for l in EVERY_OPERATION.splitlines() if l and not l.startswith("#")]
    calls = s.calls()

    def every_operation(out):
        steps = json_lines(out)
        assert [st["member"] for st in steps] == [l.split()[0] for l in lines], [st["member"] for st in steps]
        by = {st["member"]: st for st in steps}
        bill = by["AsyncBillPaymentTransaction"]["result"]
        assert (bill["BillId"], bill["PayId"], bill["SaleId"], bill["ProcessingCode"]) == (
            "bill-1", "pay-2", "sale-3", "170000"), bill
        assert by["AsyncSaleTransaction"]["result"]["OrderId"] == "ord 4", by["AsyncSaleTransaction"]
        assert by["SyncSaleTransaction"]["result"]["OrderId"] == "ord 4"
        assert by["PcPosSearchPos"] == {"member": "PcPosSearchPos", "event": "PosDiscoveryEvent", "dispid": 20,
                                        "result": "127.0.0.1:8888"}, by["PcPosSearchPos"]
        assert by["SyncSearch"]["result"]["StatusText"] == "Found 2 for 'a=1; b=2'", by["SyncSearch"]
        assert by["AsyncLastTransactions"]["result"]["StatusCode"] == 72
        assert by["SerialNo"]["result"] == "SN-42"
        assert by["AsyncFixedDutyTransaction_2"]["result"]["OrderId"] == "ord-8"
        # The stand-in saw the operations in the script's order, on one
        # instance (it does not journal the reads of GetSerialPort and the
        # properties).
        seen = [c.split("(")[0] for c in calls.split("|")]
        assert seen == [l.split()[0] for l in lines if l.split()[0] not in ("GetSerialPort", "SerialNo")], seen
    s.json_check("run: every operation in one script, one instance, JSON Lines", r, every_operation,
                 r.rc == 1 and r.err == "")

    # Without --keep-going the first failing line ends the script.
    s.script.write_text("SetOrderId o-1\nSyncLastTransactions 1 1\nGetSerialPort\n")
    s.journal.write_text("")
    r = s.cli_run("run", windows_path(s.script))
    checks.check("run: the first failing line ends the script",
                 r.rc == 1 and s.calls() == "SetOrderId(o-1)|SyncLastTransactions(1,1)",
                 "exit %d, calls '%s'" % (r.rc, s.calls()))

    # A wrong script runs nothing, and says where.
    s.journal.write_text("")
    r = s.cli_run("run", "-", stdin="SetOrderId o-1\nSyncEverything\nSetBillInfo one\n")
    checks.check("run: script errors from stdin with their lines, nothing called",
                 r.rc == 64 and s.calls() == "" and r.out == "" and r.err.rstrip("\n") == (
                     "stdin:2: Unknown member 'SyncEverything'; `pcpos-cli members` lists them.\n"
                     "stdin:3: SetBillInfo takes 2 arguments (billId: text, payId: text), 1 given.\n"
                     "Nothing was run."),
                 "exit %d, stderr '%s'" % (r.rc, short(r.err)))

    # The shell from a pipe: the lines plainly, what follows exit not run.
    s.journal.write_text("")
    r = s.cli_run("shell", *SETTINGS,
                  stdin='SetOrderId "ord 5"\nNope\nAsyncSaleTransaction\nexit\nNewPcPos\n')
    out = r.out.splitlines()
    checks.check("shell: a piped session on one instance",
                 r.rc == 0 and s.calls() == "SetOrderId(ord 5)|AsyncSaleTransaction"
                 and r.err.rstrip("\n") == "Unknown member 'Nope'; `pcpos-cli members` lists them."
                 and "OrderId: ord 5" in out and "Event: SaleResultEvent (16)" in out,
                 "exit %d, calls '%s', stderr '%s'" % (r.rc, s.calls(), short(r.err)))

    # Without type information: the fields the interface lists.
    wine.env["PCPOS_STANDIN_STYLE"] = "untyped"
    s.journal.write_text("")
    r = s.cli_run("call", "SyncSaleTransaction", *SETTINGS)
    fields = [l.split(":")[0] for l in r.out.splitlines()]
    checks.check("untyped: a transaction's listed fields in their order",
                 r.rc == 0 and fields == UNTYPED_TRANSACTION_FIELDS and r.err == "",
                 "exit %d, '%s'" % (r.rc, short(r.out)))
    r = s.cli_run("call", "SyncCardInfo")
    checks.check("untyped: a card record says it has no fields to show",
                 r.rc == 0 and r.out == "" and r.err.rstrip("\n") ==
                 "The payment component describes no fields of _PcPosCardInfo, and the interface lists none.",
                 "exit %d, stderr '%s'" % (r.rc, short(r.err)))
    s.call_case("untyped: a log result's listed fields", 1, "AsyncSearch",
                ["Event: LogResultEvent (21)", "Logs:", "  [0]", "    TransactionNo: tn-1", "  [1]", "StatusCode: 72"],
                ["AsyncSearch"])
    del wine.env["PCPOS_STANDIN_STYLE"]

    rc = wine.regsvr32("/u", s.standin)
    checks.check("stand-in unregistered", rc == 0, "regsvr32 /u exit %d" % rc)


def search_cases(s, sim):
    """PcPosSearchPos through our DLL: three Linux simulators at 127.0.0.1-3
    on one port are each found once (and nothing else is raised), and a
    port nobody listens at finds none. Only the loopback /24 is searched."""
    checks = s.checks
    program = sim.proc.args[0]
    terminals = []
    try:
        for attempt in range(5):
            for t in terminals:
                t.close()
            terminals = []
            try:
                for host in (1, 2, 3):
                    port = terminals[0].port if terminals else 0
                    terminals.append(Simulator(program, "--quiet", "--serial-number", "SN-%d" % host,
                                               listen="127.0.0.%d" % host, port=port))
                break
            except RuntimeError:
                continue  # the first one's port was taken at another address
        if len(terminals) != 3:
            checks.check("ours: three simulators at one port for the search", False, "could not start them")
            return
        port = terminals[0].port
        r = s.cli_run("call", "PcPosSearchPos", str(port), "1500", "--ip", "127.0.0.1")
        want = ["127.0.0.%d:%d serial_number=SN-%d model=pcpos-simulator terminal_id=98760001" % (h, port, h)
                for h in (1, 2, 3)]
        lines = [l for l in r.out.splitlines() if not l.startswith("Event: ")]
        # Only the terminals: no event marks the end of the search.
        ok = r.rc == 0 and sorted(lines) == want
        checks.check("ours: PcPosSearchPos with --ip alone finds each simulator once", ok,
                     "exit %d, stdout '%s', stderr '%s'" % (r.rc, short(r.out, 600), short(r.err)))
    finally:
        for t in terminals:
            t.close()

    r = s.cli_run("call", "PcPosSearchPos", str(closed_port()), "500", "--ip", "127.0.0.1")
    checks.check("ours: a search that finds nobody exits 1",
                 r.rc == 1 and r.out == "" and "No terminal answered the search." in r.err,
                 "exit %d, stdout '%s', stderr '%s'" % (r.rc, short(r.out), short(r.err)))


def our_cases(s, sim, source):
    wine, checks = s.wine, s.checks
    rc = wine.regsvr32(s.ours)
    checks.check("our DLL registered with its type library", rc == 0, "regsvr32 exit %d" % rc)
    at = ["--ip", "127.0.0.1", "--port", str(sim.port)]

    # Amount is not among the fields the interface lists: it shows only when
    # the record is read from our type library.
    s.call_case("ours: SyncSaleTransaction from the type library", 0, "",
                ["Amount: 1000", "ResponseCode: 00", "PcPosStatusCode: 0"],
                ["SyncSaleTransaction", *at, "--amount", "1000"])
    s.call_case("ours: AsyncSaleTransaction declined", 1, "",
                ["Event: SaleResultEvent (16)", "Amount: 1055", "ResponseCode: 55"],
                ["AsyncSaleTransaction", *at, "--amount", "1055"])

    r = s.cli_run("call", "AsyncLastTransactionsV2", "2", "1", *at, "--json")

    def journal_newest_first(out):
        j = json.loads(out)
        assert j["event"] == "LogResultEvent" and j["dispid"] == 21, j
        result = j["result"]
        assert [e["Amount"] for e in result["Logs"]] == ["1055", "1000"], result
        assert result["StatusCode"] == 0 and "Outcome" in result["Logs"][0], result
    s.json_check("ours: the journal from the type library, newest first", r, journal_newest_first)

    search_cases(s, sim)

    r = s.cli_run("call", "SyncCardInfo")
    checks.check("ours: an operation it does not offer is refused in its words",
                 r.rc == 3 and r.out == "" and
                 r.err.rstrip("\n") == "Card information is not supported by the reference component.",
                 "exit %d, stderr '%s'" % (r.rc, short(r.err)))

    # A sale flow through our DLL: the order id set first comes back in the
    # sale's result, and the journal lists that sale first.
    s.script.write_text('SetOrderId "ord 6"\nAsyncSaleTransaction\nAsyncLastTransactionsV2 1 1\n')
    r = s.cli_run("run", windows_path(s.script), *at, "--amount", "1234", "--json")

    def order_id_carried(out):
        steps = json_lines(out)
        assert [st["member"] for st in steps] == ["SetOrderId", "AsyncSaleTransaction",
                                                  "AsyncLastTransactionsV2"], steps
        assert steps[0]["result"] is True
        sale = steps[1]["result"]
        assert sale["OrderId"] == "ord 6" and sale["ResponseCode"] == "00", sale
        logs = steps[2]["result"]["Logs"]
        assert logs[0]["Amount"] == "1234" and logs[0]["TransactionNo"] == sale["TransactionNo"], logs
    s.json_check("ours: run carries the order id into the sale and the journal", r, order_id_carried, r.rc == 0)

    # Every flow an integrator ships, through our DLL on one instance: the
    # script and what each line must answer are the Linux program test's
    # (tests/cli/flows/).
    flows = source / "tests/cli/flows"
    r = s.cli_run("run", windows_path(flows / "every-flow.txt"), *at, "--amount", "10000", "--json")
    expected = json.loads((flows / "every-flow.expected.json").read_text())

    def every_flow(out):
        check_every_flow(out, expected)
    s.json_check("ours: every flow in one run against the simulator", r, every_flow, r.rc == 0)

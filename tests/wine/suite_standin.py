"""The console and pcpos-cli.exe against a component they did not ship:
pcpos-standin.dll (tests/standin) registered machine-wide, the way a
vendor's installer registers its component; pcpos-console-driver.exe drives
the console against it, and pcpos-cli.exe runs its requests, once per event
style (PCPOS_STANDIN_STYLE, inherited by both). Before that, with nothing
registered under the class id, both must fail activation: proof that these
runs reach the registry. The stand-in and our own DLL serve the same class
id; the class is left unregistered, as the other suites expect."""

import json
import tempfile
from pathlib import Path

from harness import CLASS_KEY, CLSID, Display, interrupt_once_held, short, windows_path
from suite_e2e import activation_fails

STYLES = ("post", "worker", "unknown", "byref-dispatch", "byref-variant", "extra-argument", "logs-lbound1",
          "logs-untyped-dispatch", "logs-untyped-unknown", "logs-empty", "silent", "no-events", "put-raises")
# worker: Wine 8 marshals no interface elements of an array between
# apartments, so its log list is not read there (docs/windows.md).
SALE_STYLES = ("post", "worker", "unknown", "byref-dispatch", "byref-variant", "extra-argument")
LOG_STYLES = ("post", "unknown", "byref-dispatch", "byref-variant", "extra-argument", "logs-lbound1",
              "logs-untyped-dispatch", "logs-untyped-unknown")

LIBID = "{78050834-1AD3-4B19-B21B-7F3B74CDCC38}"
CLASSES = "HKLM\\Software\\Classes"
# The port the console's cases type; the stand-in echoes it with the other
# settings in OptionalField.
PORT = 4321
SETTINGS_ECHO = "127.0.0.1:%d type 0 retry 5000,4000,5000 response 120000,5000,5000" % PORT
SALE = ["sale", "--ip", "127.0.0.1", "--port", str(PORT), "--json"]
LOGS = ["logs", "--ip", "127.0.0.1", "--port", str(PORT), "--count", "3", "--json"]


def sale_json(amount, response_code, message, status_code, status):
    """The stand-in's sale result, as pcpos-cli --json prints it."""
    return json.dumps({
        "TransactionNo": "TN-%s" % amount, "OrderId": "ORDER-%s" % amount, "TerminalId": "TERM-31",
        "MerchantId": "MERCH-41", "CardNo": "603799******1234", "Rrn": "RRN-%s" % amount,
        "ProcessingCode": "000000", "TransactionDate": "1403/09/24", "TransactionTime": "20:15:30",
        "ResponseCode": response_code, "ResponseMsg": message, "PcPosStatusCode": status_code,
        "PcPosStatus": status, "OptionalField": SETTINGS_ECHO}, separators=(",", ":"), ensure_ascii=False)


def logs_json(n):
    """The stand-in's entries 1..N and its status."""
    entries = [{"Amount": "%d00" % k, "CardNo": "card-%d" % k, "TransactionNo": "tn-%d" % k, "Rrn": "rrn-%d" % k,
                "TransactionDate": "date-%d" % k, "TransactionTime": "time-%d" % k, "ResponseCode": "rc-%d" % k}
               for k in range(1, n + 1)]
    return json.dumps({"entries": entries, "StatusCode": 70 + n, "StatusText": "Listed %d of type 1" % n},
                      separators=(",", ":"), ensure_ascii=False)


class Suite:
    def __init__(self, wine, checks, work):
        self.wine, self.checks = wine, checks
        self.cli = wine.path("cli/pcpos-cli.exe")
        self.console = wine.path("console/pcpos-console.exe")
        self.dll = windows_path(wine.path("tests/e2e/standin/pcpos-standin.dll"))
        # The stand-in notes each request and abort it is given in this file
        # (a Windows path), one name a line.
        self.journal = Path(work) / "journal.txt"
        self.journal.write_text("")
        wine.env["PCPOS_STANDIN_JOURNAL"] = windows_path(self.journal)

    def calls(self):
        return ",".join(self.journal.read_text(errors="replace").replace("\r", "").splitlines())

    def cli_run(self, *args):
        self.journal.write_text("")
        return self.wine.run(self.cli, *args)

    def sale(self, style, amount, want_rc, *result):
        """A sale the stand-in answers at once: every field of the one
        result, the exit status, nothing on stderr."""
        r = self.cli_run(*SALE, "--amount", amount)
        ok = (r.rc == want_rc and r.out.rstrip("\n") == sale_json(amount, *result) and r.err == ""
              and self.calls() == "AsyncSaleTransaction")
        detail = "status %s, every field, the settings echoed" % result[2] if ok else \
            "stdout '%s', stderr '%s', calls '%s'" % (short(r.out, 150), short(r.err, 150), self.calls())
        self.checks.check("standin %s: cli sale %s" % (style, amount), ok, "exit %d, %s" % (r.rc, detail))

    def sale_aborted(self, style):
        """Ctrl+C during a sale the stand-in holds (3000), once the stand-in
        has it; the abort's own result ends the wait."""
        self.journal.write_text("")
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = self.wine.spawn(self.cli, *SALE, "--amount", "3000", stdout=out, stderr=err)
            held, rc = interrupt_once_held(proc, lambda: self.calls().startswith("AsyncSaleTransaction"))
            out.seek(0)
            err.seek(0)
            o = out.read().decode(errors="replace").replace("\r", "")
            e = err.read().decode(errors="replace").replace("\r", "")
        told = sum(1 for l in e.splitlines() if l.startswith("Aborting the sale; waiting for its result"))
        ok = (held and rc == 2 and o.rstrip("\n") == sale_json(3000, "", "", -3, "Aborted by the operator")
              and told == 1 and self.calls() == "AsyncSaleTransaction,AbortOperation")
        detail = "status -3, one result, the abort announced" if ok else \
            "held %d, stdout '%s', stderr '%s', calls '%s'" % (held, short(o, 150), short(e, 150), self.calls())
        self.checks.check("standin %s: cli Ctrl+C aborts a held sale (3000)" % style, ok, "exit %d, %s" % (rc, detail))

    def logs(self, style, n):
        r = self.cli_run(*LOGS)
        ok = r.rc == 1 and r.out.rstrip("\n") == logs_json(n) and r.err == "" and \
            self.calls() == "AsyncLastTransactions"
        detail = "%d entries, status %d" % (n, 70 + n) if ok else \
            "stdout '%s', stderr '%s'" % (short(r.out, 150), short(r.err, 150))
        self.checks.check("standin %s: cli logs --count 3" % style, ok, "exit %d, %s" % (r.rc, detail))

    def cli_cases(self, style):
        """The cases pcpos-cli.exe can run against each style."""
        if style in SALE_STYLES:
            self.sale(style, 10000, 0, "00", "Approved", 0, "Succeeded")
            self.sale(style, 1051, 1, "51", "Insufficient funds", 1, "Declined")
            self.sale_aborted(style)
        if style in LOG_STYLES:
            self.logs(style, 3)
        elif style == "logs-empty":
            self.logs(style, 0)
        elif style == "silent":
            # It never answers: at the limit the program asks for the abort,
            # which the stand-in notes, and after the grace it gives up.
            r = self.cli_run(*SALE, "--amount", "10000", "--timeout", "2")
            self.checks.check("standin %s: cli sale --timeout 2 aborts, then gives up" % style,
                              r.rc == 4 and r.out == "" and self.calls() == "AsyncSaleTransaction,AbortOperation"
                              and r.err.rstrip("\n") == "No result within 2 s; aborting the sale; waiting 10 s more "
                              "for its result.\nNo result within 2 s.",
                              "exit %d, calls '%s', stderr '%s'" % (r.rc, self.calls(), short(r.err, 150)))
        elif style == "no-events":
            # No result could ever arrive: nothing is started, at once (the
            # --timeout only bounds a wait that should not begin).
            for what, command in (("sale", SALE + ["--amount", "10000", "--timeout", "2"]),
                                  ("log request", LOGS + ["--timeout", "2"])):
                r = self.cli_run(*command)
                self.checks.check("standin %s: cli %s not started" % (style, what),
                                  r.rc == 3 and r.out == "" and self.calls() == "" and r.err.rstrip("\n") ==
                                  "The payment component offers no events, so the result of the %s could never "
                                  "arrive; nothing was started." % what,
                                  "exit %d, calls '%s', stderr '%s'" % (r.rc, self.calls(), short(r.err, 150)))
        elif style == "put-raises":
            r = self.cli_run(*SALE, "--amount", "10000")
            self.checks.check("standin %s: cli sale refused with the description" % style,
                              r.rc == 3 and r.out == "" and self.calls() == ""
                              and r.err.rstrip("\n") == "The stand-in refuses the amount '10000'",
                              "exit %d, stderr '%s'" % (r.rc, short(r.err, 150)))

    def unregister_all(self):
        self.wine.regsvr32("/u", self.dll)
        self.wine.reg_delete(CLASS_KEY)


def run(wine, checks, args):
    wine.need(wine.path("console/pcpos-console.exe"), wine.path("tests/e2e/pcpos-console-driver.exe"),
              wine.path("tests/e2e/standin/pcpos-standin.dll"), wine.path("cli/pcpos-cli.exe"))
    display = Display()
    with tempfile.TemporaryDirectory() as work:
        s = Suite(wine, checks, work)
        try:
            wine.start()
            s.unregister_all()
            cases(s)
        finally:
            s.unregister_all()
            display.close()


def cases(s):
    wine, checks = s.wine, s.checks
    print("== windows-%s: the console and pcpos-cli against the stand-in component under Wine" % wine.arch,
          flush=True)
    wine.drive_console(checks, "console with nothing registered", s.console, "--unregistered")
    r = wine.run(s.cli, "version")
    checks.check("cli version with nothing registered fails activation", activation_fails(r), repr(r))

    rc = wine.regsvr32(s.dll)
    key = CLASS_KEY
    server = wine.reg_value(key + "\\InprocServer32")
    model = wine.reg_value(key + "\\InprocServer32", "ThreadingModel")
    progid = wine.reg_value(key + "\\ProgID")
    tlb = wine.run("reg", "query", "%s\\TypeLib\\%s\\1.0\\0" % (CLASSES, LIBID), "/s").out.count("pcpos-standin.dll")
    checks.check("stand-in registered machine-wide with its type library",
                 rc == 0 and server.lower().endswith("pcpos-standin.dll") and model == "Both" and progid != ""
                 and wine.reg_value("%s\\%s\\CLSID" % (CLASSES, progid)) == CLSID and tlb >= 1,
                 "regsvr32 exit %d, ThreadingModel %s, ProgID %s, type library %d" % (
                     rc, model or "none", progid or "none", tlb))

    r = wine.run(s.cli, "version")
    lines = r.out.splitlines() + ["", ""]
    checks.check("cli version answered by the stand-in's DLL",
                 r.rc == 0 and lines[0] == "Stand-in 4.2.0.7"
                 and lines[1].lower() == "answered by: %s (inprocserver32)" % s.dll.lower(),
                 "exit %d, '%s'" % (r.rc, lines[1]))

    for style in STYLES:
        wine.env["PCPOS_STANDIN_STYLE"] = style
        wine.drive_console(checks, "standin %s: console driven" % style, s.console, "--standin", style)
        s.cli_cases(style)
    del wine.env["PCPOS_STANDIN_STYLE"]

    rc = wine.regsvr32("/u", s.dll)
    server = wine.reg_value(key + "\\InprocServer32")
    tlb = "left" if wine.reg_exists("%s\\TypeLib\\%s" % (CLASSES, LIBID)) else "gone"
    checks.check("stand-in unregistered, type library included", rc == 0 and server == "" and tlb == "gone",
                 "regsvr32 /u exit %d, type library %s" % (rc, tlb))

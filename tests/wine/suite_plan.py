"""`pcpos-cli test` under Wine: the acceptance plan of docs/plans through our
own registered DLL against the Linux terminal simulator, and a plan of the
stand-in's own answers through pcpos-standin.dll (a component we did not
ship), each with its JUnit report read back by Python's XML parser. Leaves
the component's class unregistered, as the other suites expect to find it."""

import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from harness import CLASS_KEY, Simulator, short, windows_path

# What the stand-in answers (tests/standin): an amount of 10000 approves,
# 1051 declines with 51, 3000 is held until aborted; a listing gives three
# entries from index 0 with status 73. The last case fails on purpose, so the
# report carries a failure.
STANDIN_PLAN = """# the stand-in's answers, a case each
case approved sale carries its order id
SetOrderId "ord-1"
AsyncSaleTransaction
expect event = SaleResultEvent
expect ResponseCode = 00
expect OrderId = ord-1
expect PcPosStatus = Succeeded

case declined sale (51)
AsyncSaleTransaction --set Amount=1051
expect status = 1
expect ResponseCode = 51
expect ResponseMsg = "Insufficient funds"

case a held sale is aborted
AsyncSaleTransaction --set Amount=3000 --abort-after 1
expect status = 2
expect PcPosStatusCode = -3
expect PcPosStatus = "Aborted by the operator"

case the log listing
AsyncLastTransactions 3 1
expect status = 1
expect Logs.Count = 3
expect Logs[0].Amount = 100
expect StatusCode >= 73

case fails on purpose: فروش
AsyncSaleTransaction
expect ResponseCode = 99
"""
STANDIN_CASES = ["approved sale carries its order id", "declined sale (51)", "a held sale is aborted",
                 "the log listing", "fails on purpose: فروش"]


def plan_cases(plan):
    return [line.strip()[5:].strip() for line in plan.splitlines() if line.strip().lower().startswith("case ")]


def read_report(path, names, failed):
    """Raises unless the report parses, holds the cases in order with a time
    each, and fails exactly the ones in `failed`."""
    root = ET.parse(str(path)).getroot()
    suites = root.findall("testsuite")
    assert root.tag == "testsuites" and len(suites) == 1, root.tag
    cases = suites[0].findall("testcase")
    assert [c.get("name") for c in cases] == names, [c.get("name") for c in cases]
    for c in cases:
        float(c.get("time"))
        assert (c.find("failure") is not None) == (c.get("name") in failed), c.get("name")
        assert c.findtext("system-out"), c.get("name")
    assert suites[0].get("failures") == str(len(failed)), suites[0].attrib


class Suite:
    def __init__(self, wine, checks, work):
        self.wine, self.checks, self.work = wine, checks, Path(work)
        self.cli = wine.path("cli/pcpos-cli.exe")
        self.standin = windows_path(wine.path("tests/e2e/standin/pcpos-standin.dll"))
        self.ours = windows_path(wine.path("component/pcpos-component.dll"))

    def unregister_all(self):
        self.wine.regsvr32("/u", self.standin)
        self.wine.regsvr32("/u", self.ours)
        self.wine.reg_delete(CLASS_KEY)

    def plan_case(self, name, plan, at, names, failed, want_rc):
        report = self.work / ("%s.xml" % name.split(":")[0].replace(" ", "-"))
        r = self.wine.run(self.cli, "test", windows_path(plan), *at, "--junit", windows_path(report))
        closing = "%d passed, %d failed" % (len(names) - len(failed), len(failed))
        try:
            assert r.rc == want_rc, "exit %d" % r.rc
            assert r.out.replace("\r", "").rstrip("\n").endswith(closing), "no '%s'" % closing
            read_report(report, names, failed)
            ok, why = True, closing + ", the report parsed"
        except (AssertionError, ET.ParseError, OSError, TypeError, ValueError) as e:
            ok, why = False, "%s; stdout '%s', stderr '%s'" % (short(repr(e), 300), short(r.out, 600),
                                                                short(r.err, 300))
        self.checks.check(name, ok, why)


def run(wine, checks, args):
    wine.need(wine.path("cli/pcpos-cli.exe"), wine.path("tests/e2e/standin/pcpos-standin.dll"),
              wine.path("component/pcpos-component.dll"))
    sim = Simulator(args.simulator)
    with tempfile.TemporaryDirectory() as work:
        s = Suite(wine, checks, work)
        try:
            wine.start()
            s.unregister_all()
            print("== windows-%s pcpos-cli test under Wine" % wine.arch, flush=True)
            cases(s, sim, Path(args.source))
        finally:
            sim.close()
            s.unregister_all()


def cases(s, sim, source):
    wine, checks = s.wine, s.checks

    rc = wine.regsvr32(s.ours)
    checks.check("our DLL registered with its type library", rc == 0, "regsvr32 exit %d" % rc)
    acceptance = source / "docs/plans/acceptance.txt"
    s.plan_case("ours: the acceptance plan against the simulator", acceptance,
                ["--ip", "127.0.0.1", "--port", str(sim.port)], plan_cases(acceptance.read_text(encoding="utf-8")),
                [], 0)
    rc = wine.regsvr32("/u", s.ours)
    checks.check("our DLL unregistered", rc == 0, "regsvr32 /u exit %d" % rc)

    rc = wine.regsvr32(s.standin)
    checks.check("stand-in registered with its type library", rc == 0, "regsvr32 exit %d" % rc)
    plan = s.work / "standin-plan.txt"
    plan.write_text(STANDIN_PLAN, encoding="utf-8")
    assert plan_cases(STANDIN_PLAN) == STANDIN_CASES
    s.plan_case("standin: its plan, one case failing on purpose", plan,
                ["--ip", "127.0.0.1", "--port", "4321", "--amount", "10000"], STANDIN_CASES,
                [STANDIN_CASES[-1]], 1)
    rc = wine.regsvr32("/u", s.standin)
    checks.check("stand-in unregistered", rc == 0, "regsvr32 /u exit %d" % rc)

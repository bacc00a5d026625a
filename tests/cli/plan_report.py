"""pcpos-cli test, the real program against the real simulator on a free
loopback port: the acceptance plan of docs/plans passes and its JUnit report
parses, and a plan whose texts hold Persian and control characters still
gives a report an XML parser reads, with its failure in it.

    plan_report.py CLI SIMULATOR ACCEPTANCE_PLAN WORK_DIR
"""

import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def start_simulator(simulator):
    sim = subprocess.Popen([simulator, "--port", "0", "--quiet", "--late-ms", "300"], stdout=subprocess.PIPE,
                           text=True)
    first = sim.stdout.readline()
    match = re.search(r"listening on 127\.0\.0\.1:(\d+)", first)
    if not match:
        sim.kill()
        fail("the simulator did not say its port: " + repr(first))
    return sim, match.group(1)


def run_plan(cli, port, plan, report):
    if os.path.exists(report):
        os.remove(report)
    done = subprocess.run([cli, "test", plan, "--ip", "127.0.0.1", "--port", port, "--junit", report],
                          capture_output=True, timeout=240)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def cases_of(plan):
    with open(plan, encoding="utf-8") as f:
        return [line.strip()[5:].strip() for line in f if line.strip().lower().startswith("case ")]


def check_acceptance(cli, port, plan, work):
    report = os.path.join(work, "acceptance.xml")
    status, out, err = run_plan(cli, port, plan, report)
    names = cases_of(plan)
    if status != 0:
        fail("the acceptance plan gave %d:\n%s%s" % (status, out, err))
    if not out.endswith("%d passed, 0 failed\n" % len(names)):
        fail("the closing line is not '%d passed, 0 failed':\n%s" % (len(names), out))
    if not 12 <= len(names) <= 20:
        fail("the acceptance plan has %d cases, not 12-20" % len(names))
    root = ET.parse(report).getroot()
    suites = root.findall("testsuite")
    if root.tag != "testsuites" or len(suites) != 1:
        fail("not one testsuite in testsuites")
    suite = suites[0]
    if suite.get("name") != plan or suite.get("tests") != str(len(names)) or suite.get("failures") != "0":
        fail("the testsuite says %r" % suite.attrib)
    got = [c.get("name") for c in suite.findall("testcase")]
    if got != names:
        fail("the testcases are %r, not the plan's %r" % (got, names))
    for c in suite.findall("testcase"):
        float(c.get("time"))
        if c.find("failure") is not None:
            fail("a passing case has a failure: " + c.get("name"))
        if c.find("system-out") is None or "Event: SaleResultEvent (16)" not in "".join(
                e.findtext("system-out") for e in suite.findall("testcase")):
            fail("the steps' output is not in system-out")
    print("acceptance: %d cases passed, report parsed" % len(names))


# Persian in the case's name, the order id the terminal hands back and the
# expectation; control characters raw in the case's name and in the value
# expected (the component refuses them in an order id).
ODD_PLAN = (
    "case فروش با شناسه \x01 و \x1b[31m <&> \"quoted\"\n"
    "SetOrderId \"سفارش-۴۲\"\n"
    "AsyncSaleTransaction\n"
    "expect OrderId = \"سفارش دیگر\x02\x7f\"\n"
    "\n"
    "case a sale after it passes\n"
    "AsyncSaleTransaction\n"
    "expect ResponseCode = 00\n"
)


def check_odd_texts(cli, port, work):
    plan = os.path.join(work, "odd-texts.txt")
    with open(plan, "w", encoding="utf-8", newline="\n") as f:
        f.write(ODD_PLAN)
    report = os.path.join(work, "odd-texts.xml")
    status, out, err = run_plan(cli, port, plan, report)
    if status != 1:
        fail("a plan with a failing case gave %d, not 1:\n%s%s" % (status, out, err))
    if "not ok 1 - " not in out or "\nok 2 - a sale after it passes\n" not in out or \
            not out.endswith("1 passed, 1 failed\n"):
        fail("the output is not a failing case followed by a passing one:\n" + out)
    root = ET.parse(report).getroot()
    cases = root.find("testsuite").findall("testcase")
    if len(cases) != 2:
        fail("%d testcases, not 2" % len(cases))
    first, second = cases
    if first.get("name") != "فروش با شناسه \\u0001 و \\u001b[31m <&> \"quoted\"":
        fail("the first case's name reads %r" % first.get("name"))
    failure = first.find("failure")
    if failure is None:
        fail("the failing case has no failure")
    message = failure.get("message")
    if message != "expected OrderId = سفارش دیگر\\u0002\\u007f, got سفارش-۴۲":
        fail("the failure's message reads %r" % message)
    if "odd-texts.txt:4" not in (failure.text or ""):
        fail("the failure's text does not say where: %r" % failure.text)
    if "OrderId: سفارش-۴۲\n" not in (first.findtext("system-out") or ""):
        fail("the first case's output is not in system-out: %r" % first.findtext("system-out"))
    if second.find("failure") is not None:
        fail("the passing case has a failure")
    print("odd texts: the report parsed, failure and output in it")


def main():
    cli, simulator, plan, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    sim, port = start_simulator(simulator)
    try:
        check_acceptance(cli, port, plan, work)
        check_odd_texts(cli, port, work)
    finally:
        sim.terminate()
        sim.wait(timeout=10)


if __name__ == "__main__":
    main()

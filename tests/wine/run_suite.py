#!/usr/bin/env python3
"""Runs one Wine suite for one bitness (tests/wine/CMakeLists.txt makes
each one a CTest test):

  run_suite.py SUITE --arch x64|x86 --source DIR --build DIR
               [--simulator PATH] [--package PATH-WITHOUT-EXTENSION]

Prints one line per case and a closing "N passed, N failed" line. Exits 0
when every case passed, 1 on a failure, 77 (CTest's skip) when something
the suite needs is missing, saying what.
"""

import argparse
import importlib
import os
import signal
import sys
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

SUITES = ("e2e", "standin", "call", "scripting", "win7", "register", "msi", "serial", "plan")
# The fixtures' steps: an X display where none is given, and Wine's services
# and desktop in the plain and the 144-DPI prefix, started on it.
STEPS = ("display-start", "display-stop", "prefix-start", "prefix-stop")


def fixture(step, wine):
    f = harness.display_file(wine.build)
    if step == "display-start":
        if not os.environ.get("DISPLAY"):
            proc, number = harness.start_xvfb(detached=True)
            f.parent.mkdir(parents=True, exist_ok=True)
            f.write_text("%s %d\n" % (number, proc.pid))
            print("Xvfb on :%s" % number)
        return 0
    if step == "display-stop":
        if f.is_file():
            number, pid = f.read_text().split()
            f.unlink()
            try:
                os.kill(int(pid), signal.SIGTERM)
            except ProcessLookupError:
                pass
        return 0
    own_display = f.is_file()
    harness.use_fixture_display(wine.build)
    for dpi in ("", "144"):
        wine.env["PCPOS_WINE_DPI"] = dpi
        if step == "prefix-start" and own_display:
            # Services already running (the build's test discovery starts
            # them) hold the desktop on no display, or another one: started
            # again on this run's.
            wine.run("--stop", timeout=120)
        r = wine.run("--start" if step == "prefix-start" else "--stop", timeout=1800)
        if r.rc != 0 and step == "prefix-start":
            print(r.out + r.err)
            return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=SUITES + STEPS)
    parser.add_argument("--arch", required=True, choices=("x64", "x86"))
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--simulator", default="")
    parser.add_argument("--package", default="")
    args = parser.parse_args()
    wine = harness.Wine(args.arch, args.source, args.build)
    if args.suite in STEPS:
        return fixture(args.suite, wine)
    harness.use_fixture_display(wine.build)
    checks = harness.Checks()
    module = importlib.import_module("suite_" + args.suite)
    try:
        module.run(wine, checks, args)
    except harness.Skip as skipped:
        print("windows-%s %s skipped: %s" % (args.arch, args.suite, skipped), flush=True)
        return harness.SKIP
    except Exception:  # a suite that stops half way is one more failure
        traceback.print_exc()
        checks.failed += 1
    print("windows-%s %s: %d passed, %d failed" % (args.arch, args.suite, checks.passed, checks.failed))
    return 0 if checks.failed == 0 and checks.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())

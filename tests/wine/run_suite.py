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
import sys
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

SUITES = ("e2e", "standin", "call", "scripting", "win7", "register", "msi")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=SUITES)
    parser.add_argument("--arch", required=True, choices=("x64", "x86"))
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--simulator", default="")
    parser.add_argument("--package", default="")
    args = parser.parse_args()
    wine = harness.Wine(args.arch, args.source, args.build)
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

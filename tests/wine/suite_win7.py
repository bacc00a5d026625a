"""The end to end once more with the prefix set to Windows 7, our oldest
system: every program then starts on a system that says it is 6.1. The
prefix is set back to Windows 10 afterwards, also when the run stops half
way.

Wine keeps every call of its newer systems in Windows 7 mode: what this run
shows is that our programs run on a system that reports 6.1 (version checks,
the manifest's list of systems); that nothing newer is called is what
scripts/check-windows-binaries.sh checks in the imports."""

import re

import suite_e2e
from harness import Simulator


def reported(wine):
    """"Microsoft Windows 6.1.7601" from cmd's ver: the version a program asks for."""
    m = re.search(r"[0-9]+\.[0-9]+\.[0-9]+", wine.run("cmd", "/c", "ver").out)
    return m.group(0) if m else ""


def run(wine, checks, args):
    # What the end to end needs, before the prefix is changed.
    wine.need(wine.path("cli/pcpos-cli.exe"), wine.path("component/pcpos-component.dll"))
    Simulator(args.simulator).close()
    wine.start()
    try:
        wine.run("winecfg", "/v", "win7")
        now = reported(wine)
        if not checks.check("the prefix reports Windows 7 (6.1)", now.startswith("6.1."),
                            "after winecfg /v win7: %s" % (now or "no version")):
            return
        print("== windows-%s end to end on Windows 7 (the prefix reports %s)" % (wine.arch, now), flush=True)
        suite_e2e.run(wine, checks, args)
    finally:
        wine.run("winecfg", "/v", "win10")

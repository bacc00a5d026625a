"""pcpos-cli register / unregister: the program and the DLL copied side by
side as the zip has them, against the prefix's real registry. Registers in
words and leaves its marker, unregister --only-ours removes exactly that
(the registry exported before and after) and leaves a regsvr32
registration or another server with the reason, a refusal names the other
server and its file, --force and --user. And the other bitness: with only a
32-bit registration in the x64 prefix, the x64 pcpos-cli says to use the
x86 package.

Not shown here: "not elevated" (Wine runs every program as an administrator
and lets it write any key), and the x86 program in the x64 prefix (this
prefix runs no 32-bit code where 32-bit Wine needs qemu). The cli suite
covers what the statuses mean (tests/cli/RegisterTest.cpp)."""

import shutil
import tempfile
from pathlib import Path

from harness import CLSID, windows_path

VENDOR = "C:\\Vendor\\PcPosActivex.dll"


def run(wine, checks, args):
    dll = wine.path("component/pcpos-component.dll")
    cli = wine.path("cli/pcpos-cli.exe")
    wine.need(dll, cli)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        (work / "pkg").mkdir()
        shutil.copy(dll, work / "pkg")
        shutil.copy(cli, work / "pkg")
        dll_path = windows_path(work / "pkg/pcpos-component.dll")
        try:
            cases(wine, checks, work, work / "pkg/pcpos-cli.exe", dll_path)
        finally:
            # The unit suites in this prefix expect the class unregistered.
            wine.regsvr32("/u", dll_path)
            wine.regsvr32("/u", "/n", "/i:user", dll_path)
            clear_class(wine)


def clear_class(wine):
    for root in ("HKLM", "HKCU"):
        wine.reg_delete("%s\\Software\\Classes\\CLSID\\%s" % (root, CLSID))
    if wine.arch == "x64":
        wine.reg_delete("HKLM\\Software\\Classes\\CLSID\\" + CLSID, "/reg:32")


def cases(wine, checks, work, cli, dll_path):
    wine.start()
    clear_class(wine)
    # A fresh prefix has no per-user classes key (reg export fails on a
    # missing key), nor its CLSID key, which a per-user registration makes
    # and, not being the component's, leaves.
    wine.run("reg", "add", "HKCU\\Software\\Classes\\CLSID", "/f")

    def same_export(a, b):
        return wine.same_export(work, a, b)

    def inproc(root, name=None):
        return wine.reg_value("%s\\Software\\Classes\\CLSID\\%s\\InprocServer32" % (root, CLSID), name)

    def cli_run(*a):
        return wine.run(cli, *a)

    print("== windows-%s pcpos-cli register / unregister under Wine" % wine.arch, flush=True)

    # Registered by pcpos-cli, removed by the uninstaller's command line.
    wine.export_classes(work, "before")
    r = cli_run("register")
    marker = inproc("HKLM", "PcPosRegisteredByCli")
    checks.check("register: the DLL beside the program, in words, marked",
                 r.rc == 0 and marker.lower() == dll_path.lower()
                 and ("for class %s: HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\%s with InprocServer32"
                      % (CLSID, CLSID)) in r.out and "unregister --only-ours removes it" in r.out,
                 "exit %d; marker '%s'; %s %s" % (r.rc, marker, r.out, r.err))
    r = cli_run("unregister", "--only-ours")
    wine.export_classes(work, "after")
    checks.check("unregister --only-ours: exactly what register made, gone",
                 r.rc == 0 and "HKEY_LOCAL_MACHINE (this machine): Unregistered class %s" % CLSID in r.out
                 and same_export("before", "after"), "exit %d; %s %s" % (r.rc, r.out, r.err))

    # regsvr32's registration is not ours to remove.
    wine.regsvr32(dll_path)
    r = cli_run("unregister", "--only-ours")
    server = inproc("HKLM")
    checks.check("unregister --only-ours: regsvr32's registration left, exit 0",
                 r.rc == 0 and server.lower() == dll_path.lower() and "by other means than pcpos-cli register" in r.out,
                 "exit %d; server '%s'; %s" % (r.rc, server, r.out))
    wine.regsvr32("/u", dll_path)

    # Another server holds the class.
    wine.reg_add("HKLM\\Software\\Classes\\CLSID\\" + CLSID, "Vendor PcPos component")
    wine.reg_add("HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % CLSID, VENDOR)
    wine.export_classes(work, "before")
    r = cli_run("register", dll_path)
    wine.export_classes(work, "after")
    checks.check("register over another server: refused, named, exit 5",
                 r.rc == 5 and r.out == "" and '%s, which calls itself "Vendor PcPos component"' % VENDOR in r.err
                 and "(0x80040201)" in r.err and same_export("before", "after"), "exit %d; %s" % (r.rc, r.err))
    r = cli_run("unregister", "--only-ours", dll_path)
    wine.export_classes(work, "after")
    checks.check("unregister --only-ours: another server left, exit 0",
                 r.rc == 0 and "served by %s, not by" % VENDOR in r.out and same_export("before", "after"),
                 "exit %d; %s" % (r.rc, r.out))
    r = cli_run("register", "--force", dll_path)
    server = inproc("HKLM")
    checks.check("register --force: ours until unregistered",
                 r.rc == 0 and server.lower() == dll_path.lower() and "replacing %s" % VENDOR in r.out,
                 "exit %d; %s %s" % (r.rc, r.out, r.err))
    r = cli_run("unregister", "--only-ours", dll_path)
    wine.export_classes(work, "after")
    checks.check("unregister --only-ours after --force: the other server back",
                 r.rc == 0 and same_export("before", "after"), "exit %d; %s %s" % (r.rc, r.out, r.err))
    clear_class(wine)

    # The current user's classes.
    wine.export_classes(work, "before")
    r = cli_run("register", "--user", dll_path)
    marker = inproc("HKCU", "PcPosRegisteredByCli")
    checks.check("register --user: the current user's classes, marked",
                 r.rc == 0 and marker.lower() == dll_path.lower() and inproc("HKLM") == ""
                 and "HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\" + CLSID in r.out,
                 "exit %d; %s %s" % (r.rc, r.out, r.err))
    r = cli_run("unregister", "--only-ours", "--user", dll_path)
    wine.export_classes(work, "after")
    checks.check("unregister --only-ours --user: gone", r.rc == 0 and same_export("before", "after"),
                 "exit %d; %s %s" % (r.rc, r.out, r.err))

    # The other bitness.
    r = cli_run("version")
    checks.check("version, nothing registered: no bitness hint",
                 r.rc != 0 and "-bit component is registered" not in r.err, "exit %d; %s" % (r.rc, r.err))
    if wine.arch == "x64":
        x86dll = "C:\\pcpos-x86\\pcpos-component.dll"
        wine.reg_add("HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % CLSID, x86dll, None, "/reg:32")
        r = cli_run("version")
        checks.check("version, only a 32-bit registration: use the x86 package",
                     r.rc == 3 and "a 32-bit component is registered: use the x86 package (%s)" % x86dll in r.err
                     and "ClassID: " + CLSID in r.err, "exit %d; %s" % (r.rc, r.err))
        clear_class(wine)
    else:
        print("   the x86 program in a 64-bit prefix is not run here (see the top of suite_register.py)")

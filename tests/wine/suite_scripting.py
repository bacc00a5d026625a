"""The reference component as scripts and other programs meet it: registered
by regsvr32 in either scope and removed again without a trace (the registry
exported before and after), refused where another type library describes
its interfaces, and driven by Wine's cscript from VBScript and JScript by
its ProgID, and by a C++ client in a multithreaded apartment with an event,
against the Linux terminal simulator on 127.0.0.1."""

import difflib
import re
import tempfile
from pathlib import Path

from harness import CLSID, Simulator, Skip, windows_path

LIBID = "{9968C893-B5E0-4725-B8B4-86D0207DC677}"
IID = "{B4C9BF96-A2B5-4B26-8D5F-F988BAD8B827}"  # IPcPosActivex
STANDIN_LIBID = "{78050834-1AD3-4B19-B21B-7F3B74CDCC38}"
CLASSES = "HKLM\\Software\\Classes"


def run(wine, checks, args):
    dll = wine.path("component/pcpos-component.dll")
    mta_client = wine.path("tests/component/pcpos-mta-client.exe")
    wine.need(dll, mta_client)
    dll_path = windows_path(dll)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        try:
            wine.start()
            for root in ("HKLM", "HKCU"):
                wine.reg_delete("%s\\Software\\Classes\\CLSID\\%s" % (root, CLSID))
            print("== windows-%s scripting under Wine" % wine.arch, flush=True)
            registry_cases(wine, checks, work, dll_path)
            if checks.failed == 0:
                try:
                    sim = Simulator(args.simulator)
                except Skip as skipped:
                    raise Skip("the registry's %d cases passed; the scripts need the simulator: %s"
                               % (checks.passed, skipped))
                try:
                    script_cases(wine, checks, Path(args.source), dll_path, mta_client, sim)
                finally:
                    sim.close()
        finally:
            # The unit suites in this prefix expect the class unregistered.
            wine.regsvr32("/u", dll_path)
            wine.regsvr32("/u", "/n", "/i:user", dll_path)
            wine.reg_delete("%s\\Interface\\%s" % (CLASSES, IID))


def registry_cases(wine, checks, work, dll_path):
    platform = "win64" if wine.arch == "x64" else "win32"

    def same_export(a, b):
        return wine.same_export(work, a, b)

    def changed_keys(a, b):
        """The keys that differ, for the report."""
        keys = []
        for root in ("HKLM", "HKCU"):
            old, new = ((((work / ("%s-%s.reg" % (n, root))).read_bytes()
                          if (work / ("%s-%s.reg" % (n, root))).is_file() else b"")
                         .decode("utf-16", errors="replace").replace("\r", "").splitlines()) for n in (a, b))
            keys += [l for l in difflib.ndiff(old, new) if l[:2] in ("- ", "+ ") and l[2:].startswith("[")][:5]
        return " ".join(keys)

    for scope in ("machine", "user"):
        opts, root = ([], "HKLM") if scope == "machine" else (["/n", "/i:user"], "HKCU")
        classes = root + "\\Software\\Classes"
        wine.export_classes(work, "before")
        rcs = [wine.regsvr32(*opts, dll_path) for _ in range(2)]
        got = [
            wine.reg_value(classes + "\\PcPos.PcPosActivex\\CLSID"),
            wine.reg_value(classes + "\\PcPos.PcPosActivex\\CurVer"),
            wine.reg_value(classes + "\\PcPos.PcPosActivex.1\\CLSID"),
            wine.reg_value("%s\\CLSID\\%s\\ProgID" % (classes, CLSID)),
            wine.reg_value("%s\\CLSID\\%s\\VersionIndependentProgID" % (classes, CLSID)),
            wine.reg_value("%s\\CLSID\\%s\\TypeLib" % (classes, CLSID)),
            wine.reg_value("HKCR\\TypeLib\\%s\\1.0\\0\\%s" % (LIBID, platform)),
            wine.reg_value("HKCR\\Interface\\%s\\TypeLib" % IID),
        ]
        want = [CLSID, "PcPos.PcPosActivex.1", CLSID, "PcPos.PcPosActivex.1", "PcPos.PcPosActivex", LIBID,
                dll_path, LIBID]
        checks.check("%s: registered twice, ProgIDs and type library" % scope,
                     rcs == [0, 0] and [g.lower() for g in got] == [w.lower() for w in want],
                     "regsvr32 exit %s; %s" % (rcs, " ".join(got)))
        rcs = [wine.regsvr32("/u", *opts, dll_path) for _ in range(2)]
        wine.export_classes(work, "after")
        checks.check("%s: unregistered twice, the registry as it was" % scope,
                     rcs == [0, 0] and same_export("before", "after"),
                     "regsvr32 /u exit %s %s" % (rcs, changed_keys("before", "after")))

    # What another component holds that registration must refuse to touch:
    # its type library describing our interfaces (the stand-in's does), our
    # library id registered for another file, our ProgID naming another class.
    refusals = (
        ("another type library's interfaces", "Interface\\%s\\TypeLib" % IID, STANDIN_LIBID, "Interface\\" + IID),
        ("our library id for another file", "TypeLib\\%s\\1.0\\0\\%s" % (LIBID, platform), "C:\\Vendor\\PcPos.tlb",
         "TypeLib\\" + LIBID),
        ("our ProgID naming another class", "PcPos.PcPosActivex\\CLSID", "{0F0E0D0C-0B0A-0908-0706-050403020100}",
         "PcPos.PcPosActivex"),
    )
    for name, planted, data, made in refusals:
        wine.reg_add(CLASSES + "\\" + planted, data)
        wine.export_classes(work, "before")
        rc = wine.regsvr32(dll_path)
        urc = wine.regsvr32("/u", dll_path)
        wine.export_classes(work, "after")
        checks.check("%s: refused, left as it was" % name, rc != 0 and same_export("before", "after"),
                     "regsvr32 exit %d, /u exit %d %s" % (rc, urc, changed_keys("before", "after")))
        wine.reg_delete(CLASSES + "\\" + made)

    wine.reg_add("%s\\Interface\\%s\\TypeLib" % (CLASSES, IID), STANDIN_LIBID)
    wine.export_classes(work, "before")
    # Forced, the class is ours until /u, and the other library's entry stays.
    rc = wine.regsvr32("/n", "/i:force", dll_path)
    owner = wine.reg_value("%s\\Interface\\%s\\TypeLib" % (CLASSES, IID))
    ours = wine.reg_value("%s\\TypeLib\\%s\\1.0\\0\\%s" % (CLASSES, LIBID, platform))
    progid = wine.reg_value(CLASSES + "\\PcPos.PcPosActivex\\CLSID")
    urc = wine.regsvr32("/u", dll_path)
    wine.export_classes(work, "after")
    checks.check("forced over another type library: class and ProgIDs only, undone",
                 rc == 0 and owner == STANDIN_LIBID and ours == "" and progid == CLSID
                 and same_export("before", "after"),
                 "regsvr32 /i:force exit %d, interface's library %s, ours '%s', /u exit %d %s"
                 % (rc, owner, ours, urc, changed_keys("before", "after")))
    wine.reg_delete("%s\\Interface\\%s" % (CLASSES, IID))


def script_cases(wine, checks, source, dll_path, mta_client, sim):
    scripts = source / "tests/component/windows/scripts"
    wine.regsvr32(dll_path)

    def line(out, start):
        return next((l for l in out.splitlines() if l.startswith(start)), "")

    out = (lambda r: r.out + r.err)(wine.run("cscript", "//nologo", windows_path(scripts / "sale.vbs"), sim.port))
    checks.check("VBScript: ProgID, a small-integer Port, GetSerialPort",
                 line(out, "Port ") == "Port 8888" and line(out, "GetSerialPort") == "GetSerialPort String",
                 "%s / %s" % (line(out, "Port "), line(out, "GetSerialPort")))
    approved = line(out, "Sale 10000 ")
    checks.check("VBScript: SyncSaleTransaction 10000 approved",
                 re.search(r"ResponseCode=00 Rrn=[0-9]{12} PcPosStatusCode=0$", approved) is not None, approved)
    declined = line(out, "Sale 1051 ")
    checks.check("VBScript: SyncSaleTransaction 1051 declined",
                 re.search(r"ResponseCode=51 .*PcPosStatusCode=[1-9][0-9]*$", declined) is not None, declined)
    count = line(out, "Logs Count=").partition("=")[2]
    entries = len(re.findall(r"^Log [0-9]", out, re.M))
    checks.check("VBScript: SyncLastTransactions(3, 1), Count and Item",
                 count == "2" and entries == 2 and line(out, "Done") != "",
                 "Count=%s, %d items, %s" % (count, entries, line(out, "Done")))

    out = (lambda r: r.out + r.err)(wine.run("cscript", "//nologo", windows_path(scripts / "sale.js"), sim.port,
                                             "10000"))
    approved = line(out, "Sale 10000 ")
    checks.check("JScript: new ActiveXObject, SyncSaleTransaction approved",
                 re.search(r"ResponseCode=00 Rrn=[0-9]{12} PcPosStatusCode=0$", approved) is not None
                 and line(out, "Done") != "", approved)

    # A client in a multithreaded apartment: the component made in the host
    # apartment, its interface and its event marshaled both ways.
    out = (lambda r: r.out + r.err)(wine.run(mta_client, sim.port, "10000"))
    checks.check("MTA client: IPcPosActivex marshaled, AsyncSaleTransaction's event 16",
                 line(out, "IPcPosActivex") == "IPcPosActivex 0x00000000 proxy"
                 and line(out, "Advise") == "Advise 0x00000000"
                 and line(out, "Event 16") == "Event 16 ResponseCode=00 PcPosStatusCode=0" and line(out, "Done") != "",
                 "%s / %s / %s" % (line(out, "IPcPosActivex"), line(out, "Advise"), line(out, "Event 16")))

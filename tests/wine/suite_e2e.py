"""End to end: the reference component DLL registered in the prefix,
pcpos-cli.exe driving it through the registry (it registers no class of its
own without --reference) against the Linux terminal simulator, and a foreign
registration of the class id that our register and unregister leave alone.
The class is left unregistered, as the unit suites in this prefix expect."""

import json
import re
import tempfile

from harness import CLASS_KEY, CLSID, Display, Simulator, closed_port, interrupt_once_held, windows_path

FOREIGN = "C:\\Vendor\\PcPosActivex.dll"


def run(wine, checks, args):
    cli = wine.path("cli/pcpos-cli.exe")
    dll = wine.path("component/pcpos-component.dll")
    wine.need(cli, dll)
    sim = Simulator(args.simulator, "--late-ms", "3000")
    display = Display()
    try:
        cases(wine, checks, cli, dll, sim)
    finally:
        sim.close()
        wine.reg_delete(CLASS_KEY)
        display.close()


def inproc_server(wine):
    return wine.reg_value(CLASS_KEY + "\\InprocServer32")


def activation_fails(r):
    """The text is the system's for REGDB_E_CLASSNOTREG; Wine's message table
    has none, so there it is the runtime's fallback."""
    return r.rc == 3 and r.out == "" and r.err.strip("\n") in (
        "%s, ClassID: %s." % (text, CLSID) for text in ("OLE error 80040154", "Class not registered"))


def sale_result(text):
    statuses = re.findall(r'"PcPosStatusCode":(-?[0-9]+)', text)
    return len(statuses), (statuses[0] if statuses else "none")


def cases(wine, checks, cli, dll, sim):
    dll_path = windows_path(dll)
    wine.start()
    wine.reg_delete(CLASS_KEY)
    wine.reg_delete("HKCU\\Software\\Classes\\CLSID\\" + CLSID)
    print("== windows-%s end to end under Wine" % wine.arch, flush=True)

    r = wine.run(cli, "version")
    checks.check("version with nothing registered fails activation", activation_fails(r), repr(r))

    # A machine that already has the real component.
    wine.reg_add(CLASS_KEY + "\\InprocServer32", FOREIGN)
    rc = wine.regsvr32(dll_path)
    now = inproc_server(wine)
    checks.check("register refuses over another server", rc != 0 and now == FOREIGN,
                 "regsvr32 exit %d, server %s" % (rc, now))
    rc = wine.regsvr32("/u", dll_path)
    now = inproc_server(wine)
    checks.check("unregister leaves the other server alone", now == FOREIGN,
                 "regsvr32 /u exit %d, server %s" % (rc, now))
    wine.reg_delete(CLASS_KEY)

    # A machine without it.
    rc = wine.regsvr32(dll_path)
    now = inproc_server(wine)
    checks.check("register machine-wide on a clean machine", rc == 0 and now.lower().endswith("pcpos-component.dll"),
                 "regsvr32 exit %d" % rc)

    r = wine.run(cli, "version")
    lines = r.out.splitlines() + ["", ""]
    answered = lines[1]
    checks.check("version answered by the registered DLL",
                 r.rc == 0 and lines[0] == "1.0.0.0 (reference component)"
                 and answered.lower().startswith("answered by: z:")
                 and answered.lower().endswith("\\pcpos-component.dll (inprocserver32)"),
                 "exit %d, '%s'" % (r.rc, answered))

    closed = closed_port()
    for name, port, amount, want_rc, want_status in (
            ("sale approved", sim.port, 10000, 0, "0"),
            ("sale declined by the terminal (1051)", sim.port, 1051, 1, "1"),
            ("sale refused connection", closed, 10000, 2, "-1"),
            ("sale with the connection dropped (4000)", sim.port, 4000, 2, "-5")):
        r = wine.run(cli, "sale", "--ip", "127.0.0.1", "--port", port, "--amount", amount, "--json")
        results, status = sale_result(r.out + r.err)
        checks.check(name, r.rc == want_rc and results == 1 and status == want_status,
                     "exit %d, %d result, status %s" % (r.rc, results, status))

    abort_held_sale(wine, checks, cli, sim)

    r = wine.run(cli, "logs", "--ip", "127.0.0.1", "--port", sim.port, "--count", "3", "--json")
    entries = (r.out + r.err).count('"Amount"')
    checks.check("logs list the last 3 transactions", r.rc == 0 and entries == 3,
                 "exit %d, %d entries" % (r.rc, entries))

    # The window, driven from outside through window messages
    # (tests/e2e/windows): approve, decline, abort, a port with a trailing
    # blank, two log requests.
    wine.drive_console(checks, "console driven through window messages", wine.path("console/pcpos-console.exe"),
                       sim.port)

    rc = wine.regsvr32("/u", dll_path)
    now = inproc_server(wine)
    checks.check("unregister removes our own entry", rc == 0 and now == "", "regsvr32 /u exit %d" % rc)

    # Only on request does the program answer with its own reference component.
    r = wine.run(cli, "version", "--reference")
    second = (r.out.splitlines() + ["", ""])[1]
    checks.check("version --reference answers with the built-in component",
                 r.rc == 0 and second == "Answered by: built-in reference", "exit %d, '%s'" % (r.rc, second))


def abort_held_sale(wine, checks, cli, sim):
    """Ctrl+C during a sale the terminal holds (amount 3000). Wine hands a
    console program its Ctrl+C as SIGINT and runs its console control
    handlers on a new thread, as Windows does; so the signal goes to the
    program's own process (wine-run.sh execs the loader, and under qemu the
    binfmt handler runs in that process too)."""
    held_line = re.compile(r"<- sale .*amount=3000")
    before = len(held_line.findall(sim.text()))
    with tempfile.TemporaryFile() as out:
        proc = wine.spawn(cli, "sale", "--ip", "127.0.0.1", "--port", sim.port, "--amount", "3000", "--json",
                          stdout=out, stderr=out)
        held, rc = interrupt_once_held(proc, lambda: len(held_line.findall(sim.text())) > before)
        out.seek(0)
        text = out.read().decode(errors="replace").replace("\r", "")
    results, status = sale_result(text)
    told = sum(1 for l in text.splitlines() if l.startswith("Aborting the sale"))
    checks.check("Ctrl+C aborts a held sale (3000)",
                 held and rc == 2 and results == 1 and status == "-3" and told == 1,
                 "held %d, exit %d, %d result, status %s" % (held, rc, results, status))

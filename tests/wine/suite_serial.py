"""A terminal on a serial line, through our registered DLL: the Linux
simulator serves a pseudo-terminal pair (`--serial pty`), the prefix maps a
COM name to it (the dosdevices link Wine opens it by, the Ports value Wine
keeps it by, and a value in the serial device map that GetSerialPort reads),
and pcpos-cli.exe runs the sale, the logs and every flow over `--serial
COM12`. COM12 on purpose: from COM10 on a port opens only as \\\\.\\COMn.
Then the other way round: pcpos-simulator.exe serves `--serial COM13`, a
pty pair of the suite's own, and the suite speaks the protocol on its other
side. Leaves the class unregistered and the prefix without the mappings."""

import json
import os
import select
import struct
import subprocess
import tempfile
import time
import tty
from pathlib import Path

from harness import Simulator, check_every_flow, short, windows_path

PORT = "COM12"
SIMULATOR_PORT = "COM13"
PORTS_KEY = "HKLM\\Software\\Wine\\Ports"
DEVICE_MAP_KEY = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"
DEVICE_MAP_NAME = "\\Device\\PcposSerial12"


def prefix_of(wine):
    base = os.environ.get("PCPOS_WINEPREFIX_BASE") or str(wine.source / "build")
    return Path(base) / ("wine-" + wine.arch)


def run(wine, checks, args):
    cli = wine.path("cli/pcpos-cli.exe")
    ours = windows_path(wine.path("component/pcpos-component.dll"))
    wine.need(cli, wine.path("component/pcpos-component.dll"))
    sim = Simulator(args.simulator, serial=True)
    link = prefix_of(wine) / "dosdevices" / PORT.lower()
    try:
        link.unlink(missing_ok=True)
        link.symlink_to(sim.device)
        wine.reg_add(PORTS_KEY, sim.device, PORT)
        rc = wine.reg_add(DEVICE_MAP_KEY, PORT, DEVICE_MAP_NAME)
        checks.check("%s mapped to the simulator's %s" % (PORT, sim.device), rc == 0 and link.is_symlink(),
                     "reg add exit %d" % rc)
        rc = wine.regsvr32(ours)
        checks.check("our DLL registered", rc == 0, "regsvr32 exit %d" % rc)
        cases(wine, checks, cli, sim, Path(args.source))
        windows_simulator(wine, checks)
    finally:
        wine.regsvr32("/u", ours)
        wine.run("reg", "delete", DEVICE_MAP_KEY, "/v", DEVICE_MAP_NAME, "/f")
        wine.run("reg", "delete", PORTS_KEY, "/v", PORT, "/f")
        link.unlink(missing_ok=True)
        sim.close()


def cases(wine, checks, cli, sim, source):
    def cli_run(*a):
        return wine.run(cli, *a)

    r = cli_run("ports")
    checks.check("ports: %s from the serial device map" % PORT, r.rc == 0 and PORT in r.out.splitlines(), repr(r))

    r = cli_run("sale", "--serial", PORT, "--amount", "10000")
    checks.check("sale over %s approved" % PORT,
                 r.rc == 0 and "Response Code: 00" in r.out.splitlines() and "<- sale id=1 amount=10000" in sim.text(),
                 repr(r))
    r = cli_run("sale", "--serial", PORT, "--amount", "1051")
    checks.check("sale over %s declined" % PORT, r.rc == 1 and "Response Code: 51" in r.out.splitlines(), repr(r))

    # Noise on the line, then a sale that must start clean.
    r = cli_run("sale", "--serial", PORT, "--amount", "5000")
    checks.check("garbage on the line is a protocol error", r.rc == 2 and "protocol error" in r.out, repr(r))
    r = cli_run("sale", "--serial", "\\\\.\\" + PORT, "--amount", "10000")
    checks.check("the next sale, as \\\\.\\%s, is approved" % PORT,
                 r.rc == 0 and "Response Code: 00" in r.out.splitlines(), repr(r))

    r = cli_run("logs", "--serial", PORT, "--count", "3")
    amounts = [l for l in r.out.splitlines() if l.startswith("Amount: ")]
    checks.check("logs over %s, newest first" % PORT,
                 r.rc == 0 and amounts == ["Amount: 10000", "Amount: 5000", "Amount: 1051"], repr(r))

    r = cli_run("sale", "--serial", "COM14", "--amount", "10000")
    checks.check("a port that cannot be opened is named with the reason",
                 r.rc == 2 and "no connection to serial port COM14 (" in r.out and "connection failed" in r.out,
                 repr(r))

    # Every flow an integrator ships, on one instance over the line: the
    # Linux program test's script and what each line must answer.
    flows = source / "tests/cli/flows"
    r = cli_run("run", windows_path(flows / "every-flow.txt"), "--serial", PORT, "--amount", "10000", "--json")
    expected = json.loads((flows / "every-flow.expected.json").read_text())
    problem = ""
    try:
        check_every_flow(r.out, expected)
    except (AssertionError, ValueError, KeyError, TypeError) as e:
        problem = short(str(e), 300)
    checks.check("every flow in one run over %s" % PORT, r.rc == 0 and not problem, problem or repr(r))


def frame(message):
    payload = json.dumps(dict(message, v=1)).encode()
    return struct.pack(">I", len(payload)) + payload


def read_frame(fd, timeout=20.0):
    """One frame from FD, decoded; None when none came in time."""
    data = b""
    deadline = time.monotonic() + timeout
    while True:
        if len(data) >= 4:
            size = struct.unpack(">I", data[:4])[0]
            if len(data) >= 4 + size:
                return json.loads(data[4:4 + size])
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        data += os.read(fd, 4096)


def windows_simulator(wine, checks):
    """pcpos-simulator.exe on a COM port: a pty pair whose client side is
    COM13 in the prefix, and the suite on the other side."""
    exe = wine.path("simulator/pcpos-simulator.exe")
    if not exe.is_file():
        checks.check("pcpos-simulator.exe built", False, str(exe))
        return
    master, slave = os.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    link = prefix_of(wine) / "dosdevices" / SIMULATOR_PORT.lower()
    log = tempfile.NamedTemporaryFile(prefix="pcpos-winsim-line-", suffix=".log", delete=False)
    proc = None
    try:
        link.unlink(missing_ok=True)
        link.symlink_to(os.ttyname(slave))
        proc = wine.spawn(exe, "--serial", SIMULATOR_PORT, stdout=log, stderr=subprocess.STDOUT)
        ready = False
        for _ in range(300):
            if "serving the serial line %s " % SIMULATOR_PORT in Path(log.name).read_text(errors="replace"):
                ready = True
                break
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        text = Path(log.name).read_text(errors="replace")
        checks.check("pcpos-simulator.exe serves --serial %s" % SIMULATOR_PORT, ready, short(text))
        if not ready:
            return
        os.write(master, frame({"id": 1, "type": "ping"}))
        pong = read_frame(master)
        checks.check("a ping on the line is answered", bool(pong) and pong.get("type") == "pong" and
                     pong.get("id") == 1, repr(pong))
        os.write(master, frame({"id": 2, "type": "sale", "amount": "1051"}))
        sale = read_frame(master)
        checks.check("a sale on the line is declined as its amount says",
                     bool(sale) and sale.get("type") == "sale_result" and sale.get("response_code") == "51",
                     short(repr(sale)))
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait()
        link.unlink(missing_ok=True)
        log.close()
        os.unlink(log.name)
        os.close(master)
        os.close(slave)


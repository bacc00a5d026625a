"""What every Wine suite needs: Windows programs run through
scripts/wine-run.sh in this checkout's prefix for one bitness, the
registry read back, the Linux simulator started on loopback, and one
pass/FAIL line a case with a closing "N passed, N failed" line.

The suites are run by run_suite.py, one CTest test each (tests/wine).
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# CTest's SKIP_RETURN_CODE for the suites: what they need is not there.
SKIP = 77

CLSID = "{24AF1275-4E31-4F79-AD99-80AD5945066A}"
CLASS_KEY = "HKLM\\Software\\Classes\\CLSID\\" + CLSID


class Skip(Exception):
    """Raised when a suite cannot run here; the message says why."""


def windows_path(path):
    """The Z: path Wine gives a file of this machine."""
    return "Z:" + os.path.realpath(str(path)).replace("/", "\\")


def short(text, limit=160):
    text = text.replace("\n", " | ")
    return text if len(text) <= limit else text[:limit] + "..."


def decode(data):
    return data.decode("utf-8", errors="replace").replace("\r", "")


class Checks:
    """Counts the cases; a failed one does not end the suite."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print("  %s  %-58s %s" % ("pass" if ok else "FAIL", name, detail), flush=True)
        return ok

    def count_lines(self, text):
        """Case lines another program printed in this form, counted here."""
        cases = [l for l in text.splitlines() if l.startswith("  pass  ") or l.startswith("  FAIL  ")]
        for line in cases:
            print(line, flush=True)
        self.passed += sum(1 for l in cases if l.startswith("  pass  "))
        failed = sum(1 for l in cases if l.startswith("  FAIL  "))
        self.failed += failed
        return len(cases), failed


class Result:
    def __init__(self, rc, out, err):
        self.rc, self.out, self.err = rc, out, err

    def __repr__(self):
        return "exit %d, stdout '%s', stderr '%s'" % (self.rc, short(self.out), short(self.err))


class Wine:
    """One bitness's build and prefix."""

    def __init__(self, arch, source, build):
        self.arch = arch
        self.source = Path(source).resolve()
        self.build = Path(build).resolve()
        self.run_script = self.source / "scripts" / "wine-run.sh"
        # Set for every program this suite runs, over the environment.
        self.env = {}

    def path(self, relative):
        return self.build / relative

    def need(self, *files):
        for f in files:
            if not Path(f).is_file():
                raise Skip("%s is missing; build it first" % f)

    def run(self, *args, env=None, stdin=None, timeout=900):
        """A Windows program (or a --start/--stop) through wine-run.sh."""
        merged = dict(os.environ, **self.env)
        merged.update(env or {})
        data = stdin.encode() if isinstance(stdin, str) else stdin
        p = subprocess.run(["bash", str(self.run_script), self.arch, *map(str, args)],
                           input=data, stdin=None if data is not None else subprocess.DEVNULL,
                           capture_output=True, env=merged, timeout=timeout)
        return Result(p.returncode, decode(p.stdout), decode(p.stderr))

    def spawn(self, *args, stdout, stderr, env=None):
        """A program left running, for a case that interrupts it; its pid is
        the loader's (wine-run.sh execs it), which takes Ctrl+C as SIGINT."""
        merged = dict(os.environ, **self.env)
        merged.update(env or {})
        return subprocess.Popen(["bash", str(self.run_script), self.arch, *map(str, args)],
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, env=merged)

    def start(self):
        self.run("--start", timeout=1800)

    def stop(self):
        self.run("--stop", timeout=120)

    # --- the registry -----------------------------------------------------
    def reg_value(self, key, name=None):
        """A value's data (the default value without NAME), or ''."""
        r = self.run("reg", "query", key, *(["/v", name] if name else ["/ve"]))
        if r.rc != 0:
            return ""
        for line in r.out.splitlines():
            m = re.match(r"^\s*(\S.*?)\s+REG_[A-Z_]+\s+(.*)$", line)
            if m and (name is None or m.group(1) == name or m.group(1) == "(Default)"):
                return m.group(2)
        return ""

    def reg_exists(self, key):
        return self.run("reg", "query", key).rc == 0

    def reg_add(self, key, data, name=None, *extra):  # EXTRA: e.g. /reg:32
        return self.run("reg", "add", key, *(["/v", name] if name else ["/ve"]), "/d", data, "/f", *extra).rc

    def reg_delete(self, key, *extra):
        return self.run("reg", "delete", key, "/f", *extra).rc

    def regsvr32(self, *args):
        return self.run("regsvr32", "/s", *args).rc

    def export_classes(self, folder, name):
        """Both scopes' classes as reg export writes them; a scope without
        its classes key (a fresh prefix has no per-user one) has no file."""
        for root in ("HKLM", "HKCU"):
            (Path(folder) / ("%s-%s.reg" % (name, root))).unlink(missing_ok=True)
            self.run("reg", "export", root + "\\Software\\Classes",
                     windows_path(folder) + "\\%s-%s.reg" % (name, root), "/y")

    @staticmethod
    def same_export(folder, a, b):
        """Both scopes' exports A and B equal (a missing one as empty)."""
        def data(name, root):
            f = Path(folder) / ("%s-%s.reg" % (name, root))
            return f.read_bytes() if f.is_file() else b""
        return all(data(a, root) == data(b, root) for root in ("HKLM", "HKCU"))

    # --- helpers several suites share -------------------------------------
    def drive_console(self, checks, name, console, *args, env=None):
        """pcpos-console-driver.exe on the console: its case lines counted;
        a driver that could not drive the console at all is one failure."""
        driver = self.path("tests/e2e/pcpos-console-driver.exe")
        if not Path(console).is_file() or not driver.is_file():
            checks.check(name, False, "%s or %s missing" % (console, driver))
            return
        r = self.run(driver, windows_path(console), *args, env=env, timeout=1800)
        text = r.out + r.err
        _, failed = checks.count_lines(text)
        if r.rc != 0 and failed == 0:
            checks.check(name, False, "driver exit %d" % r.rc)
            rest = [l for l in text.splitlines() if not l.startswith(("  pass  ", "  FAIL  "))]
            print("\n".join(rest[-5:]), file=sys.stderr)


def interrupt_once_held(proc, held, wait=30.0):
    """Ctrl+C for a program waiting on a held request: SIGINT once HELD()
    says the request is held (up to WAIT s), then WAIT s to end before it is
    killed. Returns (was held, exit status)."""
    was_held = False
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if held():
            was_held = True
            break
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    if was_held and proc.poll() is None:
        proc.send_signal(signal.SIGINT)
    try:
        proc.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return was_held, proc.returncode


class Simulator:
    """The Linux terminal simulator on 127.0.0.1 (or another loopback
    address) and a port of its own (or the one given); with serial=True on
    a pty pair it makes instead, whose other side is `device`."""

    def __init__(self, program, *args, listen="127.0.0.1", port=0, serial=False):
        if not program or not os.access(program, os.X_OK):
            raise Skip("the Linux simulator (%s) is not built; run scripts/package.sh, or configure with "
                       "-DPCPOS_LINUX_SIMULATOR=PATH" % (program or "none given"))
        self.log = tempfile.NamedTemporaryFile(prefix="pcpos-sim-", suffix=".log", delete=False)
        where = ["--serial", "pty"] if serial else ["--listen", listen, "--port", str(port)]
        self.proc = subprocess.Popen([program, *where, *args],
                                     stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.port = None
        self.device = None
        for _ in range(50):
            if self.proc.poll() is not None:
                break
            if serial:
                m = re.search(r"serving the serial line (\S+) ", self.text())
                if m:
                    self.device = m.group(1)
                    break
            else:
                m = re.search(re.escape(listen) + r":(\d+)", self.text())
                if "listening on" in self.text() and m:
                    self.port = int(m.group(1))
                    break
            time.sleep(0.1)
        if (self.device if serial else self.port) is None:
            self.close()
            raise RuntimeError("the simulator did not start%s: %s" % (" on a pty" if serial else "", self.text()))

    def text(self):
        return Path(self.log.name).read_text(errors="replace")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        os.unlink(self.log.name)


def closed_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def display_file(build):
    """Where the display fixture notes the Xvfb it started: number and pid."""
    return Path(build) / "tests" / "wine" / "xvfb-display"


def start_xvfb(detached=False):
    """An Xvfb on a free display; its process and number."""
    fd_read, fd_write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(fd_write), "-nolisten", "tcp", "-screen", "0",
                             "1280x1024x24"], pass_fds=(fd_write,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=detached)
    os.close(fd_write)
    with os.fdopen(fd_read) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return proc, number


def use_fixture_display(build):
    """DISPLAY from the display fixture, where none is given: Wine's desktop
    is started on it by the prefix fixture, and every window of the suites
    opens there."""
    f = display_file(build)
    if not os.environ.get("DISPLAY") and f.is_file():
        os.environ["DISPLAY"] = ":" + f.read_text().split()[0]


class Display:
    """An X display for suites that open windows: the one given (or the
    display fixture's), else an Xvfb of the suite's own."""

    def __init__(self):
        self.proc = None
        if os.environ.get("DISPLAY"):
            return
        self.proc, number = start_xvfb()
        os.environ["DISPLAY"] = ":" + number

    def close(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def check_every_flow(out, expected):
    """The --json lines of `run tests/cli/flows/every-flow.txt` against
    every-flow.expected.json, as the Linux program test reads them; an
    AssertionError says which step differs."""
    steps = json_lines(out)
    assert len(steps) == len(expected), (len(steps), len(expected))
    for got, want in zip(steps, expected):
        assert got["member"] == want["member"], (got, want)
        assert got.get("event", "") == want.get("event", ""), (got, want)
        if "result" in want:
            assert got["result"] == want["result"], (got, want)
        result = got.get("result")
        for field in ("ProcessingCode", "OrderId"):
            if field in want:
                assert result[field] == want[field], (got, want)
        if "ProcessingCode" in want:
            assert result["ResponseCode"] == "00" and result["PcPosStatusCode"] == 0, got
        if "entries" in want:
            assert len(result["Logs"]) == want["entries"], got
        if "min_entries" in want:
            assert len(result["Logs"]) >= want["min_entries"], got

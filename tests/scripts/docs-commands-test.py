#!/usr/bin/env python3
"""Runs the commands the README and docs/*.md give, as a newcomer would after
the README's set-up (bash scripts/run.sh), so that the pages cannot drift
from what the programs do.

A command is a line of a ```sh block, or a line after "$ " in a block
without a language, that runs pcpos-cli or pcpos-simulator; a here-document
in a ```sh block (cat > FILE <<'EOF' ... EOF) writes the file the next
command reads. Every such command must name the programs by the paths the
set-up builds (build/release/cli/pcpos-cli, build/release/simulator/
pcpos-simulator), and must end with exit status 0 unless a comment beside it
says "exit status N". A command line outside those blocks is an error: it
would be run by nobody.

The commands run from a scratch folder that links the repository's own
folders (so tests/... and docs/... resolve and written files stay out of the
tree), with the programs of the build under test, against a simulator of
this test on 127.0.0.1 and an ephemeral port, which replaces the pages'
8888; a serial line (--serial /dev/pts/N) is the pseudo-terminal of another
simulator of this test (--serial pty). A page's own simulator line is
started on port 0 (or on a pty of its own), must say that it listens (or
serves its line), and must stop with status 0 on SIGINT. Set-up commands (cmake,
scripts/...) are not run here.

Usage: docs-commands-test.py SOURCE_DIR PCPOS_CLI PCPOS_SIMULATOR
"""
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLI = "build/release/cli/pcpos-cli"
SIMULATOR = "build/release/simulator/pcpos-simulator"
PAGE_PORT = "8888"
# A page's serial line: the device a `pcpos-simulator --serial pty` printed.
PAGE_DEVICE = re.compile(r"/dev/pts/\d+")
# A program's name where a command starts: the line's start, after a pipe,
# or after && / ;.
PROGRAM = re.compile(r"(?:^|[|;&]\s*)(\S*pcpos-(?:cli|simulator))(?=\s|$)")
# What reads as a command typed without a prompt (not an error message that
# starts with the program's name, nor a diagram's word).
LOOSE_COMMAND = re.compile(r"^(?:build/\S*|pcpos-cli (?:sale|logs|call|members|run|shell|version|ports)(?=\s|$)|"
                           r"pcpos-simulator --)")
EXPECTED = re.compile(r"#.*\bexit status (\d+)")
HEREDOC = re.compile(r"<<-?\s*'?(\w+)'?")


def fenced_blocks(text):
    """(language, first line number, lines) of each fenced block."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\S*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        start, body = i + 1, []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        yield m.group(1), start + 1, body
        i += 1


def commands(path, errors):
    """(line number, kind, text) in page order; kind is 'write', 'cli' or 'simulator'."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    for language, first, body in fenced_blocks(text):
        i = 0
        while i < len(body):
            line, number = body[i], first + i
            i += 1
            if language == "sh":
                stripped = line.strip()
                if not stripped or stripped.startswith("#"):
                    continue
                heredoc = HEREDOC.search(stripped)
                if heredoc:
                    end = heredoc.group(1)
                    chunk = [line]
                    while i < len(body) and body[i] != end:
                        chunk.append(body[i])
                        i += 1
                    chunk.append(end)
                    i += 1
                    found.append((number, "write", "\n".join(chunk)))
                    continue
                command = stripped
            elif language in ("", "text", "console"):
                if line.startswith("$ "):
                    command = line[2:].strip()
                else:
                    if LOOSE_COMMAND.match(line.strip()):
                        errors.append("%s:%d: a command outside a sh block: %s" % (path, number, line.strip()))
                    continue
            else:
                continue
            programs = PROGRAM.findall(command)
            if not programs:
                continue  # set-up: cmake, scripts/..., cat
            wrong = [p for p in programs if p not in (CLI, SIMULATOR)]
            if wrong:
                errors.append("%s:%d: %s does not run after the set-up; write %s or %s" %
                              (path, number, wrong[0], CLI, SIMULATOR))
                continue
            kind = "simulator" if command.startswith(SIMULATOR) else "cli"
            found.append((number, kind, command))
    return found


class Simulator:
    def __init__(self, exe, args, cwd):
        self.process = subprocess.Popen([exe] + args, cwd=cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.port = None
        self.device = None
        self.output = b""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.port is None and self.device is None:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    break
                self.output += chunk
                m = re.search(rb"listening on 127\.\d+\.\d+\.\d+:(\d+)", self.output)
                if m:
                    self.port = m.group(1).decode()
                m = re.search(rb"serving the serial line (\S+)", self.output)
                if m:
                    self.device = m.group(1).decode()
        # The traces go on; a thread-free drain keeps the pipe from filling.
        os.set_blocking(self.process.stdout.fileno(), False)

    def drain(self):
        try:
            while os.read(self.process.stdout.fileno(), 65536):
                pass
        except BlockingIOError:
            pass

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        deadline = time.monotonic() + 15
        while self.process.poll() is None and time.monotonic() < deadline:
            self.drain()
            time.sleep(0.05)
        if self.process.poll() is None:
            self.process.kill()
        return self.process.wait()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    source, cli, simulator = (os.path.abspath(a) for a in sys.argv[1:])
    pages = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    errors = []
    plans = [(page, commands(page, errors)) for page in pages]
    scratch = tempfile.mkdtemp(prefix="pcpos-docs-")
    for entry in os.listdir(source):
        if entry not in ("build", ".git"):
            os.symlink(os.path.join(source, entry), os.path.join(scratch, entry))
    run = 0
    try:
        for page, found in plans:
            if not found:
                continue
            name = os.path.relpath(page, source)
            terminal = Simulator(simulator, ["--listen", "127.0.0.1", "--port", "0", "--quiet"], scratch)
            if terminal.port is None:
                errors.append("%s: the test's simulator did not start: %s" % (name, terminal.output.decode()))
                terminal.stop()
                continue
            line_terminal = Simulator(simulator, ["--serial", "pty", "--quiet"], scratch)
            if line_terminal.device is None:
                errors.append("%s: the test's serial simulator did not start: %s" %
                              (name, line_terminal.output.decode()))
            for number, kind, command in found:
                run += 1
                where = "%s:%d" % (name, number)
                if kind == "write":
                    done = subprocess.run(["bash", "-c", command], cwd=scratch)
                    if done.returncode != 0:
                        errors.append("%s: writing the script failed (%d)" % (where, done.returncode))
                    continue
                if kind == "simulator":
                    # The page's own simulator, on a port of its own.
                    line = re.sub(r"\s*#.*$", "", command).rstrip(" &")
                    words = line.split()[1:]
                    serial = "--serial" in words
                    if serial:
                        pass  # a pty of its own, named in its ready line
                    elif "--port" in words:
                        words[words.index("--port") + 1] = "0"
                    else:
                        words += ["--port", "0"]
                    own = Simulator(simulator, words, scratch)
                    status = own.stop()
                    ready = own.device is not None if serial else own.port is not None
                    if not ready or status != 0:
                        errors.append("%s: %s: ready %s, status %s on SIGINT: %s" %
                                      (where, command, ready, status, own.output.decode()[-300:]))
                    print("%s: %s -> listened, %d" % (where, command, status))
                    continue
                expected = int(EXPECTED.search(command).group(1)) if EXPECTED.search(command) else 0
                line = command.replace(CLI, cli)
                line = re.sub(r"\b%s\b" % PAGE_PORT, terminal.port, line)
                if line_terminal.device:
                    line = PAGE_DEVICE.sub(line_terminal.device, line)
                try:
                    done = subprocess.run(["bash", "-o", "pipefail", "-c", line], cwd=scratch,
                                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                    status, err = done.returncode, done.stderr.decode(errors="replace")
                except subprocess.TimeoutExpired:
                    status, err = "no end within 120 s", ""
                terminal.drain()
                line_terminal.drain()
                print("%s: %s -> %s" % (where, command, status))
                if status != expected:
                    errors.append("%s: %s: exit status %s, the page says %d%s" %
                                  (where, command, status, expected, ("; stderr: " + err.strip()) if err else ""))
            terminal.stop()
            line_terminal.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for error in errors:
        print("FAIL " + error)
    print("%d commands run, %d errors" % (run, len(errors)))
    return 1 if errors or run == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

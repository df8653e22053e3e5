#!/usr/bin/env python3
"""What the program shows on a terminal, read from a pseudo-terminal through a
small terminal model: the bar fits a narrow terminal and follows a resize,
draws without escape sequences for TERM=dumb, reaches 100 %, and leaves no
partial or blank line; headless playback shows its clock; stop messages
stand on a line of their own.

Usage: terminal_test.py ZELVANOR
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

BIN = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp()
failures = []


def fail(name, why):
    failures.append(name)
    print(f"FAIL {name}: {why}")


def score(path, ticks):
    """One pluck, and a record `ticks` ticks later: 3000 samples a tick."""
    with open(path, "wb") as f:
        f.write(struct.pack("<hBB", 0, 0x11, 0x37) + struct.pack("<hBB", ticks, 1, 0))
    return path


class Screen:
    """A terminal that keeps what is written to it: carriage return, line
    feed, backspace, erase to the end of the line, printable characters. It
    notes every escape sequence, and every character that would have wrapped
    onto the next line."""

    def __init__(self, columns):
        self.columns = columns
        self.rows = [[]]
        self.row = self.col = 0
        self.escapes = []
        self.wrapped = []
        self.pending = b""

    def resize(self, columns):
        self.columns = columns
        self.rows = [r[:columns] for r in self.rows]
        self.col = min(self.col, columns)

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            c = data[i]
            if c == 0x1B:
                m = re.match(rb"\x1b\[[0-9;]*[A-Za-z]", data[i:])
                if not m:
                    self.pending = data[i:]
                    return
                self.escapes.append(m.group())
                if m.group() == b"\x1b[K":
                    del self.rows[self.row][self.col:]
                i += len(m.group())
                continue
            if c == 0x0D:
                self.col = 0
            elif c == 0x0A:
                self.row += 1
                if self.row == len(self.rows):
                    self.rows.append([])
            elif c == 0x08:
                self.col = max(0, self.col - 1)
            elif c >= 0x20:
                if self.col >= self.columns:
                    self.wrapped.append(self.text_of(self.row))
                    self.row += 1
                    self.col = 0
                    if self.row == len(self.rows):
                        self.rows.append([])
                line = self.rows[self.row]
                line.extend(" " * (self.col + 1 - len(line)))
                line[self.col] = chr(c)
                self.col += 1
            i += 1

    def text_of(self, row):
        return "".join(self.rows[row]).rstrip()

    def lines(self):
        """The visible lines, with trailing empty ones dropped."""
        out = [self.text_of(r) for r in range(len(self.rows))]
        while out and not out[-1]:
            out.pop()
        return out


class Run:
    """The program on a pseudo-terminal of `columns` columns that is its
    controlling terminal, so that Ctrl-C typed on it is a SIGINT."""

    def __init__(self, args, columns, env=None):
        self.master, slave = pty.openpty()
        self.set_columns(columns, slave)
        self.screen = Screen(columns)
        self.raw = b""
        environment = dict(os.environ, TERM="xterm", DISPLAY="", WAYLAND_DISPLAY="",
                           temp=WORK, SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=os.path.join(WORK, "audio.raw"))
        environment.pop("COLUMNS", None)
        environment.update(env or {})

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([BIN] + args, stdin=slave, stdout=slave, stderr=slave,
                                     env=environment, cwd=WORK,
                                     preexec_fn=controlling_terminal)
        os.close(slave)

    def set_columns(self, columns, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 24, columns, 0, 0))

    def resize(self, columns):
        self.set_columns(columns)
        self.screen.resize(columns)

    def read(self, timeout):
        """Reads what comes within `timeout` seconds; False at the end."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return False
        if not data:
            return False
        self.raw += data
        self.screen.feed(data)
        return True

    def until(self, pattern, limit=60):
        """Reads until `pattern` appears in the output; False if it never does."""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if re.search(pattern, self.raw):
                return True
            if not self.read(0.05):
                break
        return re.search(pattern, self.raw) is not None

    def type(self, data):
        os.write(self.master, data)

    def finish(self, limit=120):
        end = time.monotonic() + limit
        while time.monotonic() < end and self.read(0.2):
            if self.proc.poll() is not None:
                while self.read(0.1):
                    pass
                break
        try:
            return self.proc.wait(timeout=max(0.1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None
        finally:
            os.close(self.master)


def drawn(run):
    """Each state the status line was drawn in: the text after each carriage
    return, escape sequences dropped."""
    text = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", run.raw).decode("ascii", "replace")
    return [s.rstrip() for s in re.split(r"[\r\n]", text) if s.strip()]


def expect(name, run, rc, lines, room):
    """Exit status, the screen left behind, and no drawn state wider than `room`."""
    got = run.finish()
    if got != rc:
        fail(name, f"exit status {got}, want {rc}; output {run.raw!r}")
    if run.screen.lines() != lines:
        fail(name, f"screen left {run.screen.lines()}, want {lines}; output {run.raw!r}")
    if run.screen.wrapped:
        fail(name, f"wrapped onto a second line: {run.screen.wrapped}")
    wide = [s for s in drawn(run) if len(s) > room and not s.startswith("zelvanor:")]
    if wide:
        fail(name, f"wider than {room} columns: {wide[:3]}")


out = "out.wav"  # names relative to WORK, so messages fit a narrow terminal
medium = score(os.path.join(WORK, "medium.bin"), 1000)  # 3 million samples
long = score(os.path.join(WORK, "long.bin"), 4000)
six = score(os.path.join(WORK, "six.bin"), 80)  # 5.9 s of sound

# A 40-column terminal: the bar stays on one line, reaches 100 % and is gone
# when the export is done.
run = Run(["--score", medium, "--export", out], 40)
expect("narrow", run, 0, [], 35)
if not re.search(rb"Rendering \[#+\] 100%", run.raw):
    fail("narrow", f"the bar never reached 100 %: {drawn(run)[-3:]}")

# TERM=dumb: the same, with nothing but carriage returns and spaces.
run = Run(["--score", medium, "--export", out], 40, {"TERM": "dumb"})
expect("dumb", run, 0, [], 35)
if run.screen.escapes:
    fail("dumb", f"escape sequences: {set(run.screen.escapes)}")
if not re.search(rb"Rendering \[#+\] 100%", run.raw):
    fail("dumb", "the bar never reached 100 %")

# Narrowed while it renders: the next drawings fit the new width; Ctrl-C then
# stops the export, and its message stands alone.
run = Run(["--score", long, "--export", out], 80)
if not run.until(rb"Rendering \[#* +\]"):
    fail("resize", f"no bar: {run.raw!r}")
run.resize(44)  # 39 columns for the line: a bar of 22
narrow = re.compile(rb"\rRendering \[[# ]{22}\] +[0-9]+%")
if not run.until(narrow):
    fail("resize", f"the bar did not follow the resize: {drawn(run)[-3:]}")
else:
    first = narrow.search(run.raw).start()
    if re.search(rb"Rendering \[[# ]{23}", run.raw[first:]):
        fail("resize", f"drawn for the old width after the new one: {drawn(run)[-3:]}")
run.type(b"\x03")
expect("resize", run, 130, [f"zelvanor: stopped; {out} was not written"], 75)

# Playing without a window: the clock, then nothing left. A first Ctrl-C in
# the three seconds after playback starts, then a second: "stopped at once"
# on the first line, with no blank line or "^C" before it.
run = Run(["--score", six], 40)
if not run.until(rb"Playing 0:0[0-9] / 0:05"):
    fail("clock", f"no clock: {drawn(run)[-3:]}")
run.type(b"\x03")
time.sleep(0.5)
run.type(b"\x03")
expect("second-ctrl-c", run, 130, ["zelvanor: stopped at once"], 35)

run = Run(["--score", six], 40)
expect("clock", run, 0, [], 35)
clocks = sorted(set(re.findall(rb"Playing (0:0[0-9]) / 0:05", run.raw)))
if len(clocks) < 4:
    fail("clock", f"the clock did not move once a second: {clocks}")

os.system(f"rm -rf '{WORK}'")
print("FAILED: " + ", ".join(failures) if failures else "ok")
sys.exit(1 if failures else 0)

"""A program on a pseudo-terminal whose output is read as fast as it comes.

The program gets the slave side as its standard input, output and error (so it can switch the
terminal to raw mode); its output and error are a second opening of the slave, so that a program
which makes its input non-blocking does not also make its output non-blocking (and lose bytes
whenever the reader falls behind); the harness reads the master side and hands every chunk, with the
CLOCK_MONOTONIC time it was read at, to a watcher. The program's CPU time and peak memory come
from os.wait4 once it has ended.
"""

import errno
import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time
from dataclasses import dataclass

READ_SIZE = 1 << 20


@dataclass
class Usage:
    """What the kernel counted for the program over its whole life."""

    cpu_seconds: float  # user + system
    max_rss_kib: int
    exit_status: int  # as os.wait4 gives it
    # Voluntary and involuntary, of every thread: each is a sleep and a wake-up through the
    # kernel, the dearest step of a hand-over between threads.
    context_switches: int = 0


class PtyProgram:
    def __init__(self, argv, env=None, rows=50, cols=160, shared=False, cwd=None):
        """shared: one open file description for input and output, as a terminal emulator
        gives its shell; a program that makes its input non-blocking then also writes its
        output without blocking, and must cope with a reader that falls behind."""
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        output = os.dup(slave) if shared else os.open(os.ttyname(slave), os.O_RDWR | os.O_NOCTTY)
        try:
            self.process = subprocess.Popen(
                argv, stdin=slave, stdout=output, stderr=output, env=env, cwd=cwd,
                start_new_session=True
            )
        finally:
            os.close(slave)
            os.close(output)
        self.master = master
        self.bytes_read = 0
        self.closed = False  # the slave side is gone: the program has ended
        self.usage = None

    def drain(self, watcher, deadline):
        """Reads until the watcher is satisfied, the program ends or the deadline (monotonic
        seconds) passes; whether the watcher is satisfied."""
        poller = select.poll()
        poller.register(self.master, select.POLLIN)
        while not watcher.done and not self.closed:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            if not poller.poll(min(left, 0.5) * 1000):
                continue
            self._read_once(watcher)
        return watcher.done

    def peak_rss_kib(self):
        """The program's peak resident memory so far (VmHWM), or None once it has gone.

        Read from /proc rather than taken from os.wait4: the kernel carries the high-water mark
        of the harness's own memory, copied at fork, into the child's ru_maxrss across exec."""
        try:
            with open(f"/proc/{self.process.pid}/status", encoding="ascii") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def send(self, data):
        os.write(self.master, data)

    def finish(self, keys=None, grace=10.0):
        """Ends the program (the keys typed on its terminal, else SIGTERM; SIGKILL after the
        grace period), drains what it still writes, and reaps it: its Usage."""
        if self.process.poll() is None and self.usage is None:
            if keys:
                self.send(keys)
            else:
                self._signal(signal.SIGTERM)
        deadline = time.monotonic() + grace
        killed = False
        while self.usage is None:
            self._reap(os.WNOHANG)
            if self.usage is not None:
                break
            if time.monotonic() > deadline and not killed:
                self._signal(signal.SIGKILL)
                killed = True
            if not self.closed:
                ready, _, _ = select.select([self.master], [], [], 0.05)
                if ready:
                    self._read_once(None)
            else:
                time.sleep(0.01)
        os.close(self.master)
        return self.usage

    def _read_once(self, watcher):
        try:
            data = os.read(self.master, READ_SIZE)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        at = time.monotonic_ns()
        if not data:
            self.closed = True
            return
        self.bytes_read += len(data)
        if watcher is not None:
            watcher.feed(data, at, self.bytes_read)

    def _signal(self, number):
        try:
            os.kill(self.process.pid, number)
        except ProcessLookupError:
            pass

    def _reap(self, flags):
        pid, status, rusage = os.wait4(self.process.pid, flags)
        if pid == 0:
            return
        # Popen would otherwise try to reap the same child again.
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.usage = Usage(rusage.ru_utime + rusage.ru_stime, rusage.ru_maxrss, status,
                           rusage.ru_nvcsw + rusage.ru_nivcsw)


class MarkerWatch:
    """Done at the first appearance of one byte string, even across chunk borders."""

    def __init__(self, marker):
        self.marker = marker
        self.tail = b""
        self.done = False
        self.found_at_ns = None
        self.bytes_at_found = None

    def feed(self, data, at_ns, bytes_so_far):
        window = self.tail + data
        if self.marker in window:
            self.done = True
            self.found_at_ns = at_ns
            self.bytes_at_found = bytes_so_far
        self.tail = window[-(len(self.marker) - 1) :] if len(self.marker) > 1 else b""


class SymbolsWatch:
    """Records the first appearance of each of a set of symbols; done when all have appeared."""

    def __init__(self, pattern, expected, width):
        self.pattern = pattern  # a compiled bytes regex matching one symbol
        self.expected = set(expected)
        self.width = width
        self.first_seen_ns = {}
        self.tail = b""
        self.done = not self.expected

    def feed(self, data, at_ns, bytes_so_far):
        window = self.tail + data
        for match in self.pattern.finditer(window):
            symbol = match.group(0).decode()
            if symbol in self.expected and symbol not in self.first_seen_ns:
                self.first_seen_ns[symbol] = at_ns
        self.tail = window[-(self.width - 1) :]
        self.done = len(self.first_seen_ns) == len(self.expected)

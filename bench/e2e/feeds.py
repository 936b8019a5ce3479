"""The senders of the wire-to-screen benchmark, one class per feed.

A feed starts its local server in one of two modes and says how each receiver reaches it:
- burst: `count` alerts written as fast as the connection takes them, the last one's symbol
  being `last_symbol`;
- paced: `count` alerts at `rate` per second with distinct symbols matching `symbol_pattern`.
After each receiver's run the feed tells when that connection was upgraded and, when paced,
when each symbol was written (CLOCK_MONOTONIC nanoseconds, the clock the harness reads); and, at
any time, the server's processor time so far.

Another feed is another class with the same members; receivers that cannot speak it return no
command for it and their rows are left out. `env()` is what a receiver's environment needs to
reach the feed (the test CA that QUIC's certificate is checked against).
"""

import os
import re
import subprocess
import tempfile

PACED_SYMBOL = re.compile(rb"P\d{5}")
PACED_SYMBOL_WIDTH = 6


class Events:
    """The event file of one server, read per connection."""

    def __init__(self, path):
        self.path = path

    def rows(self):
        with open(self.path, encoding="utf-8") as file:
            return [line.rstrip("\n").split("\t") for line in file if line.endswith("\n")]

    def last_client(self):
        """The client id of the newest upgrade, or None."""
        clients = [row[1] for row in self.rows() if row[0] == "upgraded"]
        return clients[-1] if clients else None

    def upgraded_ns(self, client):
        for event, who, at, _ in self.rows():
            if event == "upgraded" and who == client:
                return int(at)
        return None

    def burst_bytes(self, client):
        """Bytes of the whole burst written to a connection, once written."""
        for event, who, _, detail in self.rows():
            if event == "burst-written" and who == client:
                return int(detail)
        return None

    def sent_ns(self, client):
        """Symbol -> time of its write, for a paced connection."""
        return {detail: int(at) for event, who, at, detail in self.rows()
                if event == "sent" and who == client}


class SimFeed:
    """orvane-sim on loopback; one server per mode, each receiver a new connection."""

    last_symbol = b"ZZLAST"
    symbol_pattern = PACED_SYMBOL
    symbol_width = PACED_SYMBOL_WIDTH
    server_args = []

    def __init__(self, bin_dir):
        self.sim = os.path.join(bin_dir, "orvane-sim")
        self.process = None
        self.address = None
        self.events = None
        self.workdir = tempfile.TemporaryDirectory(prefix="orvane-bench-")

    def start(self, mode, count, rate=None, seed=7):
        self.stop()
        events_path = os.path.join(self.workdir.name, f"{mode}.events")
        argv = [self.sim, "--port", "0", "--mode", mode, "--count", str(count),
                "--seed", str(seed), "--events", events_path, "--log-level", "warn"]
        if rate is not None:
            argv += ["--rate", str(rate)]
        self.process = subprocess.Popen(argv + self.server_args, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        prefix = "listening "
        if not line.startswith(prefix):
            self.stop()
            raise RuntimeError(f"orvane-sim did not start: {line!r}")
        self.address = line[len(prefix):]
        self.events = Events(events_path)

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            self.process = None

    def cpu_seconds(self):
        """The server's processor time so far, every thread, from the scheduler's nanosecond
        counts (the tick-counted times of /proc/PID/stat are 10 ms coarse)."""
        total = 0
        task_dir = f"/proc/{self.process.pid}/task"
        for task in os.listdir(task_dir):
            try:
                with open(f"{task_dir}/{task}/schedstat", encoding="ascii") as schedstat:
                    total += int(schedstat.read().split()[0])
            except OSError:
                pass  # a thread that ended meanwhile
        return total / 1e9

    def paced_symbols(self, count):
        """The symbols of a paced stream, in the order they are sent."""
        return [f"P{i:05d}" for i in range(1, count + 1)]

    def env(self):
        return {}


class WebSocketFeed(SimFeed):
    name = "WebSocket"

    def orvane_args(self):
        return ["--websocket-url", self.ws_url()]

    def ws_url(self):
        return f"ws://{self.address}/api/ws/alerts"


class QuicFeed(SimFeed):
    """The QUIC server of orvane-sim, with a certificate from a CA made for the run."""

    name = "QUIC"

    def __init__(self, bin_dir):
        super().__init__(bin_dir)
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.ca_dir = os.path.join(self.workdir.name, "ca")
        subprocess.run([os.path.join(root, "scripts", "lib", "make-test-ca"), self.ca_dir],
                       check=True)
        self.server_args = ["--quic", "--cert", os.path.join(self.ca_dir, "server.pem"),
                            "--key", os.path.join(self.ca_dir, "server.key")]

    def env(self):
        return {"SSL_CERT_FILE": os.path.join(self.ca_dir, "ca.pem")}

    def orvane_args(self):
        return ["--protocol", "quic", "--quic-url", self.quic_url()]

    def quic_url(self):
        return f"quic://{self.address}"

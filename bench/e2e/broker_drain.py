#!/usr/bin/python3
"""The RabbitMQ row: how fast a consumer drains a loaded queue on a private broker.

For each prefetch window and each receiver (orvane in compact mode, a Python consumer with pika,
a bare rabbitmq-c loop that decodes nothing), each on a pseudo-terminal read as fast as it comes:
the receiver starts and attaches to its queue, then amqp_burst_publisher publishes N evaluated
alert bodies (captured from orvane-sim) to the fanout exchange as fast as the broker takes them,
keeping at most BACKLOG ready in the receiver's queue. The queue is never empty while the
receiver works, and no body waits long enough to meet orvane's queue time-to-live (5 s): every
receiver's queue has the arguments orvane gives its own. Figures: alerts per second from the
first publish until the last body's symbol appears on the terminal, CPU microseconds per alert,
peak resident memory, and the bodies that were dead-lettered instead (expected: none).
Each run is repeated and the median kept. Prints a table and, with --json, writes the results.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import pika

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pty_run import MarkerWatch, PtyProgram  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PYTHON = "/usr/bin/python3"
EXCHANGE = "tessaline.alerts.evaluated"
ORVANE_QUEUE = EXCHANGE + ".orvane-terminal"
MESSAGE_TTL_MS = 5000
DLQ_TTL_MS = 86_400_000
MARKER = "ZZLAST"


class PrivateBroker:
    """A RabbitMQ node of its own (scripts/lib/rabbitmq-node), stopped at the end."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="orvane-bench-broker-")
        self.node = os.path.join(ROOT, "scripts", "lib", "rabbitmq-node")
        subprocess.run([self.node, "start", self.folder.name], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(self.folder.name, "ports"), encoding="ascii") as ports:
            values = dict(line.strip().split("=") for line in ports if "=" in line)
        self.port = int(values["AMQP_PORT"])
        self.url = f"amqp://guest:guest@127.0.0.1:{self.port}/"
        # No heartbeats: the harness leaves this connection alone while a run lasts.
        self.admin = pika.BlockingConnection(
            pika.ConnectionParameters("127.0.0.1", self.port, heartbeat=0))
        self.channel = self.admin.channel()
        self.channel.exchange_declare(EXCHANGE, exchange_type="fanout", durable=True)

    def stop(self):
        try:
            self.admin.close()
        except pika.exceptions.AMQPError:
            pass
        subprocess.run([self.node, "stop", self.folder.name], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.folder.cleanup()

    def declare_like_orvane(self, queue):
        """A work queue with the arguments orvane gives its own, and its dead-letter queue."""
        self.channel.queue_declare(queue + ".dlq", arguments={"x-message-ttl": DLQ_TTL_MS})
        self.channel.queue_declare(queue, arguments={
            "x-dead-letter-exchange": "", "x-dead-letter-routing-key": queue + ".dlq",
            "x-message-ttl": MESSAGE_TTL_MS})
        self.channel.queue_bind(queue, EXCHANGE)

    def delete(self, queue):
        for name in (queue, queue + ".dlq"):
            self.channel.queue_delete(name)

    def counts(self, queue):
        """(ready messages, consumers) of a queue, or None when it does not exist."""
        try:
            ok = self.channel.queue_declare(queue, passive=True).method
            return ok.message_count, ok.consumer_count
        except pika.exceptions.ChannelClosedByBroker:
            self.channel = self.admin.channel()
            return None

    def wait_for_consumer(self, queue, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            counts = self.counts(queue)
            if counts and counts[1] > 0:
                return True
            time.sleep(0.05)
        return False


def capture_bodies(broker, bin_dir, path, count=70):
    """Evaluated-alert bodies of every kind from orvane-sim, one per line; the last one carries
    the marker symbol that closes a run."""
    queue = "bench.capture"
    broker.channel.queue_declare(queue)
    broker.channel.queue_bind(queue, EXCHANGE)
    subprocess.run([os.path.join(bin_dir, "orvane-sim"), "--amqp", broker.url, "--rate", "1000",
                    "--count", str(count), "--seed", "7", "--log-level", "warn"],
                   check=True, stdout=subprocess.DEVNULL)
    bodies = []
    deadline = time.monotonic() + 10
    while len(bodies) < count and time.monotonic() < deadline:
        method, _properties, body = broker.channel.basic_get(queue, auto_ack=True)
        if method is None:
            time.sleep(0.05)
            continue
        bodies.append(json.loads(body))
    broker.channel.queue_delete(queue)
    if len(bodies) < count:
        raise RuntimeError(f"captured only {len(bodies)} of {count} bodies")
    last = dict(bodies[0], symbol=MARKER)
    with open(path, "w", encoding="utf-8") as file:
        for body in bodies + [last]:
            file.write(json.dumps(body, separators=(",", ":")) + "\n")
    return sum(len(json.dumps(b, separators=(",", ":"))) for b in bodies) / len(bodies)


class Receiver:
    def __init__(self, key, label, role, queue, command, quit_keys=None):
        self.key, self.label, self.role, self.queue = key, label, role, queue
        self.command = command  # (broker, prefetch, count, workdir) -> argv
        self.quit_keys = quit_keys


def receivers(orvane, bin_dir):
    def orvane_command(broker, prefetch, count, workdir):
        config = os.path.join(workdir, f"orvane-prefetch-{prefetch}.toml")
        with open(config, "w", encoding="utf-8") as file:
            file.write('[agent]\nid = "orvane-bench"\n\n[display]\ndisplay_mode = "compact"\n'
                       'display_lines = 3\nmin_tier = "C"\naudio_alerts = false\n\n'
                       f'[rabbitmq]\nalerts_exchange = "{EXCHANGE}"\n'
                       f"prefetch_count = {prefetch}\n")
        return [orvane, "--config", config, "--rabbitmq-url", broker.url]

    def pika_command(broker, prefetch, count, workdir):
        return [PYTHON, os.path.join(HERE, "pika_consumer.py"), str(broker.port), "bench.pika",
                str(prefetch)]

    def bare_command(broker, prefetch, count, workdir):
        return [os.path.join(bin_dir, "amqp_count_receiver"), broker.url, "bench.bare",
                "--prefetch", str(prefetch), "--expect", str(count)]

    return [
        Receiver("orvane-compact3", "orvane compact, 3 lines", "program", ORVANE_QUEUE,
                 orvane_command, quit_keys=b"q"),
        Receiver("python", "Python consumer (pika + json)", "python", "bench.pika", pika_command),
        Receiver("ceiling", "bare rabbitmq-c loop, consume and ack", "ceiling", "bench.bare",
                 bare_command),
    ]


def drain_run(broker, receiver, prefetch, args, workdir, bodies_path, bin_dir):
    broker.delete(receiver.queue)
    if receiver.role != "program":
        broker.declare_like_orvane(receiver.queue)
    env = dict(os.environ)
    env.pop("PYTHONUNBUFFERED", None)
    env.setdefault("TERM", "xterm-256color")
    program = PtyProgram(receiver.command(broker, prefetch, args.alerts, workdir), env=env,
                         cwd=workdir)
    try:
        if not broker.wait_for_consumer(receiver.queue, 30):
            return {"error": "never consumed"}
        publisher = subprocess.Popen(
            [os.path.join(bin_dir, "amqp_burst_publisher"), broker.url, EXCHANGE, receiver.queue,
             bodies_path, str(args.alerts), str(args.backlog)],
            stdout=subprocess.PIPE, text=True)
        first = publisher.stdout.readline().split()
        if len(first) != 2 or first[0] != "start":
            publisher.kill()
            return {"error": "the publisher did not start"}
        started_ns = int(first[1])
        watch = MarkerWatch(MARKER.encode())
        program.drain(watch, time.monotonic() + args.timeout)
        peak_kib = program.peak_rss_kib()
        publisher.wait(timeout=30)
    finally:
        usage = program.finish(receiver.quit_keys)
    if not watch.done:
        return {"error": "the last alert never appeared"}
    dlq = broker.counts(receiver.queue + ".dlq")
    left = broker.counts(receiver.queue)
    broker.delete(receiver.queue)
    elapsed = (watch.found_at_ns - started_ns) / 1e9
    return {
        "alerts_per_s": args.alerts / elapsed,
        "cpu_us_per_alert": usage.cpu_seconds / args.alerts * 1e6,
        "switches_per_alert": usage.context_switches / args.alerts,
        "max_rss_mib": (peak_kib or usage.max_rss_kib) / 1024,
        "dead_lettered": dlq[0] if dlq else None,
        "left_ready": left[0] if left else None,
    }


def medians(runs):
    good = [run for run in runs if "error" not in run]
    if not good:
        return {"error": runs[0]["error"] if runs else "not run"}
    result = {}
    for name in good[0]:
        values = [run[name] for run in good if run[name] is not None]
        if values:
            result[name] = statistics.median(values)
    result["dead_lettered"] = max(run["dead_lettered"] or 0 for run in good)
    result["runs"] = len(good)
    return result


def add_ratios(results):
    for row in results:
        if row["role"] != "program" or "alerts_per_s" not in row["median"]:
            continue
        for role, name in (("python", "vs_python"), ("ceiling", "vs_ceiling")):
            other = [r for r in results if r["prefetch"] == row["prefetch"] and r["role"] == role
                     and "alerts_per_s" in r["median"]]
            if other:
                row["median"][name] = (row["median"]["alerts_per_s"]
                                       / other[0]["median"]["alerts_per_s"])
            if other and role == "ceiling" and other[0]["median"].get("cpu_us_per_alert") and \
                    row["median"].get("cpu_us_per_alert"):
                row["median"]["cpu_vs_ceiling"] = (row["median"]["cpu_us_per_alert"]
                                                   / other[0]["median"]["cpu_us_per_alert"])


def table(results):
    def cell(value, form):
        return form.format(value) if value is not None else "-"

    lines = ["| Prefetch | Receiver | Alerts/s | CPU us/alert | Switches/alert | Peak RSS MiB "
             "| vs Python | vs bare loop: rate | CPU per alert | Dead-lettered |",
             "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for row in results:
        m = row["median"]
        if "error" in m:
            lines.append(f"| {row['prefetch']} | {row['label']} | failed: {m['error']} |||||||| ")
            continue
        lines.append("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            row["prefetch"], row["label"], cell(m.get("alerts_per_s"), "{:,.0f}"),
            cell(m.get("cpu_us_per_alert"), "{:.1f}"), cell(m.get("switches_per_alert"), "{:.2f}"),
            cell(m.get("max_rss_mib"), "{:.1f}"),
            cell(m.get("vs_python"), "{:.2f}x"), cell(m.get("vs_ceiling"), "{:.2f}x"),
            cell(m.get("cpu_vs_ceiling"), "{:.2f}x"), cell(m.get("dead_lettered"), "{:.0f}")))
    return "\n".join(lines)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--orvane", help="the orvane binary to measure (default BUILD/bin/orvane)")
    parser.add_argument("--alerts", type=int, default=100_000, help="bodies per run")
    parser.add_argument("--backlog", type=int, default=5_000,
                        help="ready bodies kept in the queue at most while publishing")
    parser.add_argument("--prefetch", default="10,100", help="comma-separated prefetch windows")
    parser.add_argument("--runs", type=int, default=3, help="repeats of each run (median kept)")
    parser.add_argument("--timeout", type=float, default=180.0, help="seconds per run at most")
    parser.add_argument("--quick", action="store_true", help="10,000 bodies, one run each")
    parser.add_argument("--only", help="comma-separated receiver keys to run")
    parser.add_argument("--json", help="write every run and the medians to this file")
    args = parser.parse_args(argv)
    if args.quick:
        args.alerts, args.runs = 10_000, 1
    return args


def main(argv):
    args = parse_args(argv)
    # Absolute: the receivers run in a working folder of their own.
    bin_dir = os.path.abspath(os.path.join(args.build_dir, "bin"))
    orvane = os.path.abspath(args.orvane) if args.orvane else os.path.join(bin_dir, "orvane")
    chosen = receivers(orvane, bin_dir)
    if args.only:
        chosen = [r for r in chosen if r.key in args.only.split(",")]

    def log(text):
        print(text, file=sys.stderr, flush=True)

    log("RabbitMQ: starting a private broker")
    broker = PrivateBroker()
    results = []
    try:
        with tempfile.TemporaryDirectory(prefix="orvane-bench-drain-") as workdir:
            bodies_path = os.path.join(workdir, "bodies.jsonl")
            mean_body = capture_bodies(broker, bin_dir, bodies_path)
            load_before = os.getloadavg()[0]
            for prefetch in (int(p) for p in args.prefetch.split(",")):
                per_receiver = {r.key: [] for r in chosen}
                for round_number in range(1, args.runs + 1):
                    for receiver in chosen:
                        run = drain_run(broker, receiver, prefetch, args, workdir, bodies_path,
                                        bin_dir)
                        log(f"  prefetch {prefetch} {round_number}/{args.runs} {receiver.label}: "
                            + ", ".join(f"{k} {v:.4g}" if isinstance(v, float) else f"{k} {v}"
                                        for k, v in run.items()))
                        per_receiver[receiver.key].append(run)
                for receiver in chosen:
                    results.append({
                        "prefetch": prefetch, "receiver": receiver.key, "label": receiver.label,
                        "role": receiver.role, "median": medians(per_receiver[receiver.key]),
                        "runs": per_receiver[receiver.key]})
    finally:
        broker.stop()
    add_ratios(results)
    print(table(results))
    if args.json:
        settings = {"alerts": args.alerts, "backlog": args.backlog, "runs": args.runs,
                    "orvane": orvane, "mean_body_bytes": round(mean_body),
                    "load": [round(load_before, 2), round(os.getloadavg()[0], 2)]}
        with open(args.json, "w", encoding="utf-8") as file:
            json.dump({"settings": settings, "results": results}, file, indent=1)
    return 1 if any("error" in row["median"] for row in results) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

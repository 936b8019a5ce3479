#!/usr/bin/python3
"""Ten terminals on one history stream against ten terminals with queues of their own.

On a private broker, TERMINALS orvane processes (compact mode, each on a pseudo-terminal read as
fast as it comes) consume the alerts exchange: once each through a classic queue and dead-letter
queue of its own (today's mode: the exchange copies every alert into ten queues), once all from
one stream (`history_stream`: the broker keeps one copy that every terminal reads). Then
amqp_burst_publisher publishes N evaluated alert bodies (captured from orvane-sim) as fast as
the broker takes them, the last one carrying a marker symbol. Figures: the broker's CPU time per
thousand alerts and its resident memory at the end (its Erlang VM, from /proc), the queues it
holds, and the terminals' rates (alerts per second from the first publish until the marker is on
each screen: the slowest and the median). Prints a table and, with --json, writes the results.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from broker_drain import EXCHANGE, MARKER, PrivateBroker, capture_bodies  # noqa: E402
from pty_run import MarkerWatch, PtyProgram  # noqa: E402

STREAM = EXCHANGE + ".history-bench"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def broker_pid(broker):
    """The Erlang VM of the private broker: the beam process whose command line names its
    folder."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = file.read().decode(errors="replace")
        except OSError:
            continue
        if "beam" in command and broker.folder.name in command:
            return int(entry)
    raise RuntimeError("the broker's Erlang VM was not found")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime


def rss_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as file:
        for line in file:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return None


def config_for(workdir, mode, index):
    path = os.path.join(workdir, f"orvane-{mode}-{index}.toml")
    stream = f'history_stream = "{STREAM}"\n' if mode == "stream" else ""
    with open(path, "w", encoding="utf-8") as file:
        file.write('[agent]\nid = "orvane-bench"\n\n[display]\ndisplay_mode = "compact"\n'
                   'display_lines = 3\nmin_tier = "C"\naudio_alerts = false\n'
                   f'max_alerts = 1000\n\n[rabbitmq]\nalerts_exchange = "{EXCHANGE}"\n'
                   f"prefetch_count = 100\n{stream}")
    return path


def clean(broker):
    for index in range(10):
        suffix = "" if index == 0 else f"-{index}"
        broker.delete(EXCHANGE + ".orvane-terminal" + suffix)
    broker.channel.queue_delete(STREAM)


def stream_consumers(broker):
    """The consumers of the stream, as the broker lists them (a stream's declare-ok counts none)."""
    listed = subprocess.run(
        [broker.node, "ctl", broker.folder.name, "list_queues", "--quiet", "name", "consumers"],
        capture_output=True, text=True, check=False).stdout
    for line in listed.splitlines()[1:]:
        fields = line.split()
        if len(fields) == 2 and fields[0] == STREAM:
            return int(fields[1])
    return 0


def wait_for_stream_consumers(broker, count, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if stream_consumers(broker) >= count:
            return True
        time.sleep(0.2)
    return False


def queue_names(broker):
    listed = subprocess.run(
        [broker.node, "ctl", broker.folder.name, "list_queues", "--quiet", "name"],
        capture_output=True, text=True, check=False).stdout
    # The listing starts with its column's title, "name".
    return sorted(line.strip() for line in listed.splitlines()[1:] if line.strip())


def run_mode(broker, mode, args, workdir, bodies_path, bin_dir, orvane):
    clean(broker)
    env = dict(os.environ)
    env.setdefault("TERM", "xterm-256color")
    programs = []
    try:
        for index in range(args.terminals):
            programs.append(PtyProgram(
                [orvane, "--config", config_for(workdir, mode, index), "--rabbitmq-url",
                 broker.url], env=env, cwd=workdir, rows=12, cols=110))
            # One at a time: each terminal with a queue takes the next free name.
            if mode == "stream":
                consuming = wait_for_stream_consumers(broker, index + 1, 30)
            else:
                consuming = broker.wait_for_consumer(
                    EXCHANGE + ".orvane-terminal" + ("" if index == 0 else f"-{index}"), 30)
            if not consuming:
                return {"error": f"terminal {index + 1} never consumed"}
        names = queue_names(broker)
        pid = broker_pid(broker)
        cpu_before = cpu_seconds(pid)
        # Queues: the backlog bound on the first terminal's queue keeps every queue well under
        # its message TTL. A stream counts every message it holds: no bound.
        bounded = EXCHANGE + ".orvane-terminal" if mode == "queues" else STREAM
        backlog = str(args.backlog if mode == "queues" else args.alerts + 1)
        publisher = subprocess.Popen(
            [os.path.join(bin_dir, "amqp_burst_publisher"), broker.url, EXCHANGE, bounded,
             bodies_path, str(args.alerts), backlog], stdout=subprocess.PIPE, text=True)
        first = publisher.stdout.readline().split()
        if len(first) != 2 or first[0] != "start":
            publisher.kill()
            return {"error": "the publisher did not start"}
        started_ns = int(first[1])
        watches = [MarkerWatch(MARKER.encode()) for _ in programs]
        deadline = time.monotonic() + args.timeout
        threads = [threading.Thread(target=program.drain, args=(watch, deadline))
                   for program, watch in zip(programs, watches)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        publisher.wait(timeout=30)
        broker_cpu = cpu_seconds(pid) - cpu_before
        memory = rss_mib(pid)
    finally:
        for program in programs:
            program.finish(b"q")
    if not all(watch.done for watch in watches):
        return {"error": f"{sum(not w.done for w in watches)} terminals never showed the last alert"}
    rates = [args.alerts / ((watch.found_at_ns - started_ns) / 1e9) for watch in watches]
    clean(broker)
    return {"broker_cpu_ms_per_1000": broker_cpu / args.alerts * 1e6,
            "broker_rss_mib": memory, "queues": len(names), "queue_names": names,
            "slowest_alerts_per_s": min(rates), "median_alerts_per_s": statistics.median(rates)}


def table(results, terminals):
    lines = [f"| {terminals} terminals | Queues on the broker | Broker CPU ms per 1000 alerts "
             "| Broker RSS MiB | Slowest terminal, alerts/s | Median terminal, alerts/s |",
             "|---|---:|---:|---:|---:|---:|"]
    labels = {"queues": "a queue and a DLQ each", "stream": "one history stream"}
    for mode, result in results.items():
        if "error" in result:
            lines.append(f"| {labels[mode]} | failed: {result['error']} |||||")
            continue
        lines.append("| {} | {} | {:.1f} | {:.0f} | {:,.0f} | {:,.0f} |".format(
            labels[mode], result["queues"], result["broker_cpu_ms_per_1000"],
            result["broker_rss_mib"], result["slowest_alerts_per_s"],
            result["median_alerts_per_s"]))
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--orvane", help="the orvane binary to measure (default BUILD/bin/orvane)")
    parser.add_argument("--terminals", type=int, default=10)
    parser.add_argument("--alerts", type=int, default=20_000)
    parser.add_argument("--backlog", type=int, default=5_000)
    parser.add_argument("--timeout", type=float, default=180.0)
    parser.add_argument("--quick", action="store_true", help="2,000 alerts")
    parser.add_argument("--json", help="write the results to this file")
    args = parser.parse_args(argv)
    if args.quick:
        args.alerts = 2_000
    bin_dir = os.path.abspath(os.path.join(args.build_dir, "bin"))
    orvane = os.path.abspath(args.orvane) if args.orvane else os.path.join(bin_dir, "orvane")
    print("RabbitMQ: starting a private broker for the fan-out runs", file=sys.stderr, flush=True)
    broker = PrivateBroker()
    results = {}
    try:
        with tempfile.TemporaryDirectory(prefix="orvane-bench-fanout-") as workdir:
            bodies_path = os.path.join(workdir, "bodies.jsonl")
            capture_bodies(broker, bin_dir, bodies_path)
            for mode in ("queues", "stream"):
                results[mode] = run_mode(broker, mode, args, workdir, bodies_path, bin_dir,
                                         orvane)
                print(f"  {mode}: {results[mode]}", file=sys.stderr, flush=True)
    finally:
        broker.stop()
    print(table(results, args.terminals))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as file:
            json.dump({"settings": {"terminals": args.terminals, "alerts": args.alerts},
                       "results": results}, file, indent=1)
    return 1 if any("error" in result for result in results.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

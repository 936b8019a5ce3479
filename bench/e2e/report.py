#!/usr/bin/python3
"""Turns one benchmark run into docs/benchmarks.md and its chart.

    report.py --e2e RESULTS.json [--suite NAME:JSON:TEXT ...] --markdown OUT.md --chart OUT.png

RESULTS.json comes from wire_to_screen.py --json; each suite is a Google Benchmark run given as
its --benchmark_out JSON file and its console output (whose closing notes are kept).
"""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import broker_drain  # noqa: E402
import stream_fanout  # noqa: E402
from wire_to_screen import row_label, table  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def machine():
    model = "unknown"
    with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as meminfo:
        kib = int(meminfo.readline().split()[1])
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "memory_gib": round(kib / 1024 / 1024),
        "kernel": platform.release(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }


def commit():
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout
    head = git("rev-parse", "--short", "HEAD").strip() or "unknown"
    # The page and chart being rewritten do not count.
    dirty = git("status", "--porcelain", "--untracked-files=no", "--", ".",
                ":!docs/benchmarks.md", ":!docs/benchmarks.png").strip()
    return head + (" with uncommitted changes" if dirty else "")


def counter_text(name, value):
    """A counter as the table shows it: whole numbers plain, small fractions (allocations per
    item near zero) with two decimals."""
    if not isinstance(value, (int, float)):
        return f"{name} {value}"
    if abs(value) >= 100 or abs(value - round(value)) < 0.005:
        return f"{name} {value:,.0f}"
    return f"{name} {value:.2f}"


def suite_section(name, json_path, text_path):
    """A Markdown table of one Google Benchmark suite, and the notes it printed after its table."""
    with open(json_path, encoding="utf-8") as file:
        data = json.load(file)
    lines = [f"### {name}", "", "| Benchmark | CPU time | Rate | Counters |", "|---|---:|---:|---|"]
    for bench in data.get("benchmarks", []):
        if bench.get("run_type") == "aggregate":
            continue
        unit = bench.get("time_unit", "ns")
        rate = bench.get("items_per_second")
        known = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                 "iterations", "real_time", "cpu_time", "time_unit", "items_per_second",
                 "bytes_per_second", "family_index", "per_family_instance_index",
                 "aggregate_name", "aggregate_unit", "label", "error_occurred", "error_message"}
        counters = ", ".join(counter_text(k, v) for k, v in bench.items() if k not in known)
        lines.append("| {} | {:,.0f} {} | {} | {} |".format(
            bench["name"], bench["cpu_time"], unit,
            f"{rate / 1e6:.2f} M/s" if rate else "", counters))
    notes = []
    if text_path and os.path.exists(text_path):
        with open(text_path, encoding="utf-8", errors="replace") as file:
            text = re.sub(r"\x1b\[[0-9;]*m", "", file.read()).splitlines()
        names = [b["name"] for b in data.get("benchmarks", [])]
        last = max((i for i, line in enumerate(text) if any(line.startswith(n) for n in names)),
                   default=len(text) - 1)
        notes = [line for line in text[last + 1:] if line.strip()]
    if notes:
        lines += ["", "```", *notes, "```"]
    return "\n".join(lines)


def chart(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    burst = [r for r in results if r["mode"] == "burst" and "alerts_per_s" in r["median"]]
    paced = [r for r in results if r["mode"] == "paced" and "p50_ms" in r["median"]]
    colours = {"program": "#3a7bd5", "python": "#f0a030", "ceiling": "#888888"}
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 4.8))

    def label(row):
        return f"{row['feed']}\n{row_label(row)}"

    names = [label(r) for r in burst]
    values = [r["median"]["alerts_per_s"] for r in burst]
    left.barh(names, values, color=[colours[r["role"]] for r in burst])
    left.set_xscale("log")
    left.set_xlim(left=1000, right=max(values + [1000]) * 5)
    left.set_xlabel("alerts per second, upgrade to last alert drawn (log scale)")
    left.set_title("Burst throughput")
    left.invert_yaxis()
    for y, value in enumerate(values):
        left.text(value, y, f" {value:,.0f}", va="center", fontsize=8)

    names = [label(r) for r in paced]
    positions = range(len(paced))
    right.barh([p - 0.2 for p in positions], [r["median"]["p50_ms"] for r in paced], height=0.4,
               label="p50", color="#3a7bd5")
    right.barh([p + 0.2 for p in positions], [r["median"]["p99_ms"] for r in paced], height=0.4,
               label="p99", color="#d55a3a")
    right.set_yticks(list(positions), names)
    right.invert_yaxis()
    right.set_xlabel("ms, server write to symbol on the pty")
    right.set_title("Latency at a steady rate")
    right.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def broker_section(broker):
    """The RabbitMQ row: draining a loaded queue, orvane beside pika and a bare loop."""
    s = broker["settings"]
    return "\n".join([
        "## RabbitMQ: draining a loaded queue",
        "",
        f"{s['alerts']:,} evaluated-alert bodies (captured from orvane-sim, {s['mean_body_bytes']:,}"
        f" bytes on average) published to the fanout exchange of a private broker on loopback as"
        f" fast as it takes them, with at most {s['backlog']:,} ready in the receiver's queue so"
        " that none meets the queue's 5 s time-to-live; median of"
        f" {s['runs']} runs. One-minute load average {s['load'][0]:.1f} before these runs and"
        f" {s['load'][1]:.1f} after them.",
        "",
        broker_drain.table(broker["results"]),
        "",
        "Alerts/s: from the first publish until the last body's symbol is read from the"
        " receiver's terminal; every body is consumed, decoded (except by the bare loop),"
        " drawn or printed, and acknowledged one by one. The Python consumer decodes each body"
        " with json.loads, prints a line and acknowledges it; the bare rabbitmq-c loop only"
        " consumes and acknowledges (the ceiling of the work on this broker). CPU and switches"
        " (context switches, every thread) over the receiver's whole life; vs bare loop: the"
        " rate over the bare loop's, and the CPU per alert over its CPU per alert. Every receiver's"
        " queue has orvane's arguments; dead-lettered counts the bodies that expired or were"
        " rejected instead (0 expected). The broker shares the machine's cores with the"
        " receiver, the publisher and the harness.",
    ])


def fanout_section(fanout):
    """Ten terminals: a queue and a DLQ each against one history stream."""
    s = fanout["settings"]
    return "\n".join([
        "## RabbitMQ: ten terminals, queues of their own or one stream",
        "",
        f"{s['terminals']} orvane terminals (compact, each on a pseudo-terminal) on a private broker,"
        f" then {s['alerts']:,} evaluated-alert bodies published to the fanout exchange as fast as"
        " the broker takes them: once with a classic queue and a dead-letter queue per terminal"
        " (the exchange copies every alert into each queue), once with every terminal on one"
        " history stream (`history_stream`: one copy that every terminal reads).",
        "",
        stream_fanout.table(fanout["results"], s["terminals"]),
        "",
        "Broker CPU: the Erlang VM's user and system time from the first publish until every"
        " terminal showed the last alert, per thousand alerts published; RSS: the VM's resident"
        " memory then. Terminal rates: alerts per second from the first publish until the last"
        " alert's symbol is read from that terminal's screen.",
    ])


# A server busier than this over a burst is taken as the limit of that burst's rate.
SERVER_BOUND = 0.85


def ceiling_limits(results):
    """What limits each feed's counting receiver: the server, or the receiver itself."""
    sentences = []
    for row in results:
        m = row["median"]
        if row["mode"] != "burst" or row["role"] != "ceiling" or "server_busy" not in m:
            continue
        busy = (f"{row['feed']}: orvane-sim was busy {m['server_busy']:.0%} of a processor"
                f" ({m['server_cpu_us_per_alert']:.1f} us per alert) during the"
                f" {row['label']}'s bursts")
        if m["server_busy"] >= SERVER_BOUND:
            sentences.append(
                f"{busy}: that row is about the server's own send rate (it sends from one"
                " thread), the most this server lets any receiver of the feed reach here, rather"
                " than the receiver's limit.")
        else:
            sentences.append(f"{busy}: the receiver, not the server, sets that row's rate.")
    return " ".join(sentences)


def markdown(e2e, suites, chart_name, note, broker=None, fanout=None):
    m = machine()
    s = e2e["settings"]
    wire = [r["median"]["wire_bytes_per_alert"] for r in e2e["results"]
            if "wire_bytes_per_alert" in r["median"]]
    lines = [
        "# Benchmarks",
        "",
        f"Made by `scripts/bench` on {m['date']} in a checkout at commit {commit()}; the orvane"
        f" measured is `{s['orvane']}`, built {s.get('orvane_built', 'at an unknown time')}.",
        "",
        f"- Machine: {m['cpu']}, {m['cores']} cores, {m['memory_gib']} GiB, Linux {m['kernel']}."
        + (f" One-minute load average {s['load'][0]:.1f} before the end-to-end runs and"
           f" {s['load'][1]:.1f} after them." if "load" in s else ""),
        f"- Burst: {s['alerts']:,} alerts per connection (a mean frame of"
        f" {wire[0] if wire else 0:,.0f} bytes), written pre-framed by orvane-sim on loopback;"
        f" median of {s['runs']} runs.",
        f"- Latency: {s['paced']} alerts at {s['rate']:g} per second, each with its own symbol;"
        f" median of {s['runs']} runs of the per-run p50 and p99.",
        *([f"- Idle: {s['idle']} alerts at 2 per second; the receiver's CPU time over its whole"
           " run (start-up included) as a share of one processor, and its peak RSS."]
          if s.get("idle") else []),
        "- Every receiver runs on a pseudo-terminal read as fast as it comes; the sender, the"
        " receiver and the harness share the machine's cores.",
        *([f"- {note}"] if note else []),
        "",
        "## Wire to screen",
        "",
        table(e2e["results"]),
        "",
        "Alerts/s: from the WebSocket upgrade or the QUIC authentication (the server's clock)"
        " until the last alert's symbol is read from the terminal. CPU: the receiving process"
        " over its whole life (os.wait4); switches: its context switches over its whole life"
        " (voluntary and involuntary, every thread; each a sleep and a wake-up through the"
        " kernel); peak RSS: its VmHWM once the last alert is drawn."
        " vs Python, vs ceiling: orvane's alerts/s over the Python client's and over the"
        " counting receiver's of the same feed (Beast for WebSocket, ngtcp2 for QUIC), which"
        " only counts messages. Latency: from the server's write to the first appearance of"
        " the symbol on the terminal; the harness floor is that receiver writing each raw"
        " message to the terminal. Each QUIC alert comes on a stream of its own; ngtcp2 1.x"
        " frees each stream once it is finished, so peak RSS does not grow with the burst."
        " Server busy: orvane-sim's processor time (every thread, from the scheduler's counts)"
        " while the receiver ran, over the burst's time, as a share of one processor.",
        "",
        *([ceiling_limits(e2e["results"]), ""] if ceiling_limits(e2e["results"]) else []),
        f"![Throughput and latency]({chart_name})",
        "",
        *([broker_section(broker), ""] if broker else []),
        *([fanout_section(fanout), ""] if fanout else []),
        "## Decoding and drawing (Google Benchmark)",
        "",
    ]
    for name, json_path, text_path in suites:
        lines += [suite_section(name, json_path, text_path), ""]
    lines += [
        "## Running it",
        "",
        "```sh",
        "scripts/bench            # build what is missing, run everything, rewrite this page",
        "scripts/bench --quick    # 10,000 alerts per burst, 100 paced, one run: for trying things",
        "scripts/bench --help     # other options (another orvane binary, runs, counts)",
        "```",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--e2e", required=True)
    parser.add_argument("--suite", action="append", default=[],
                        help="NAME:JSON:TEXT of one Google Benchmark run")
    parser.add_argument("--markdown", required=True)
    parser.add_argument("--chart", required=True)
    parser.add_argument("--note", help="a line on the conditions of this run")
    parser.add_argument("--broker", help="the RabbitMQ drain results (broker_drain.py --json)")
    parser.add_argument("--fanout", help="the fan-out results (stream_fanout.py --json)")
    args = parser.parse_args(argv)
    fanout = None
    if args.fanout:
        with open(args.fanout, encoding="utf-8") as file:
            fanout = json.load(file)
    broker = None
    if args.broker:
        with open(args.broker, encoding="utf-8") as file:
            broker = json.load(file)
        broker_drain.add_ratios(broker["results"])  # results written before a ratio was added
    with open(args.e2e, encoding="utf-8") as file:
        e2e = json.load(file)
    suites = [tuple(spec.split(":", 2)) for spec in args.suite]
    chart(e2e["results"], args.chart)
    text = markdown(e2e, suites, os.path.basename(args.chart), args.note, broker, fanout)
    with open(args.markdown, "w", encoding="utf-8") as file:
        file.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

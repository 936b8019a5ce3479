#!/usr/bin/python3
"""Wire to screen: how fast alerts go from a local feed to a terminal, per feed and receiver.

For every feed (the WebSocket and QUIC servers of orvane-sim) and every receiver (orvane in
compact and standard mode, a Python client, receivers that only count), each on a pseudo-terminal
read as fast as it comes:
- burst: N alerts written at once; alerts per second from the upgrade until the last alert's
  symbol appears on the terminal, CPU microseconds per alert and peak resident memory of the
  receiving process (CPU from os.wait4 after it quit, memory from /proc once the last alert is
  drawn), bytes written to the terminal per alert, and how busy the server was meanwhile;
- paced: alerts at a steady rate with distinct symbols; the time from the server's write to the
  symbol's first appearance on the terminal, p50 and p99 (the Beast receiver echoing the raw
  messages gives the harness's own floor).
Each run is repeated and the median of each figure kept. Prints a table and, with --json,
writes every run and the medians to a file.
"""

import argparse
import json
import math
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from feeds import QuicFeed, WebSocketFeed  # noqa: E402
from pty_run import MarkerWatch, PtyProgram, SymbolsWatch  # noqa: E402
from receivers import all_receivers  # noqa: E402

IDLE_RATE = 2.0  # alerts per second while the market is quiet

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def receiver_env(feed):
    env = dict(os.environ)
    env.update(feed.env())
    # A Python program on a terminal then buffers by line, as it would for a user.
    env.pop("PYTHONUNBUFFERED", None)
    env.setdefault("TERM", "xterm-256color")
    return env


def start(receiver, feed, mode, count, shared_terminal=False):
    argv = receiver.command(feed, mode, count)
    if argv is None:
        return None
    before = feed.events.last_client()
    return PtyProgram(argv, env=receiver_env(feed), shared=shared_terminal), before


def connection_of(feed, before, deadline):
    """The client id of the run's own connection, once its upgrade is in the event file."""
    while time.monotonic() < deadline:
        client = feed.events.last_client()
        if client is not None and client != before:
            return client
        time.sleep(0.01)
    return None


def burst_run(feed, receiver, count, timeout, shared_terminal=False):
    server_cpu_before = feed.cpu_seconds()
    started = start(receiver, feed, "burst", count, shared_terminal)
    if started is None:
        return None
    program, before = started
    watch = MarkerWatch(feed.last_symbol)
    deadline = time.monotonic() + timeout
    program.drain(watch, deadline)
    peak_kib = program.peak_rss_kib()
    server_cpu = feed.cpu_seconds() - server_cpu_before
    usage = program.finish(receiver.quit_keys)
    client = connection_of(feed, before, time.monotonic() + 1.0)
    if not watch.done or client is None:
        return {"error": "the last alert never appeared" if client else "never connected"}
    elapsed = (watch.found_at_ns - feed.events.upgraded_ns(client)) / 1e9
    wire_bytes = feed.events.burst_bytes(client)
    return {
        # The server's time while this receiver ran (its connection's start included, when the
        # server has little to do) as a share of one processor over the burst: near 100%, the
        # server's sending sets the rate (orvane-sim serves on one thread).
        "server_busy": server_cpu / elapsed,
        "server_cpu_us_per_alert": server_cpu / count * 1e6,
        "wire_bytes_per_alert": wire_bytes / count if wire_bytes else None,
        "alerts_per_s": count / elapsed,
        "cpu_us_per_alert": usage.cpu_seconds / count * 1e6,
        "switches_per_alert": usage.context_switches / count,
        "max_rss_mib": (peak_kib or usage.max_rss_kib) / 1024,
        "bytes_per_alert": watch.bytes_at_found / count,
    }


def percentile(values, fraction):
    """Nearest-rank percentile of a non-empty list."""
    ordered = sorted(values)
    rank = max(1, math.ceil(fraction * len(ordered)))
    return ordered[rank - 1]


def paced_run(feed, receiver, count, rate):
    started = start(receiver, feed, "paced", count)
    if started is None:
        return None
    program, before = started
    symbols = feed.paced_symbols(count)
    watch = SymbolsWatch(feed.symbol_pattern, symbols, feed.symbol_width)
    program.drain(watch, time.monotonic() + count / rate + 10.0)
    program.finish(receiver.quit_keys)
    client = connection_of(feed, before, time.monotonic() + 1.0)
    if client is None:
        return {"error": "never connected"}
    sent = feed.events.sent_ns(client)
    delays = [(watch.first_seen_ns[s] - sent[s]) / 1e6 for s in symbols
              if s in sent and s in watch.first_seen_ns]
    if not delays:
        return {"error": "no symbol appeared"}
    return {
        "p50_ms": percentile(delays, 0.50),
        "p99_ms": percentile(delays, 0.99),
        "max_ms": max(delays),
        "lost": count - len(delays),
    }


def idle_run(feed, receiver, count, rate):
    """A quiet feed: the share of one processor the program takes, start-up included."""
    started = start(receiver, feed, "paced", count)
    if started is None:
        return None
    program, _before = started
    began = time.monotonic()
    symbols = feed.paced_symbols(count)
    watch = SymbolsWatch(feed.symbol_pattern, symbols, feed.symbol_width)
    program.drain(watch, began + count / rate + 2.0)
    peak_kib = program.peak_rss_kib()
    usage = program.finish(receiver.quit_keys)
    wall = time.monotonic() - began
    return {
        "cpu_percent": usage.cpu_seconds / wall * 100,
        "max_rss_mib": (peak_kib or usage.max_rss_kib) / 1024,
        "lost": count - len(watch.first_seen_ns),
    }


def medians(runs):
    good = [run for run in runs if run and "error" not in run]
    if not good:
        errors = [run["error"] for run in runs if run]
        return {"error": errors[0] if errors else "not run"}
    result = {name: statistics.median(run[name] for run in good if run[name] is not None)
              for name in good[0] if any(run[name] is not None for run in good)}
    result["runs"] = len(good)
    return result


def measure(feeds, receivers, args, log):
    results = []
    for feed in feeds:
        try:
            plans = [("burst", args.alerts, None), ("paced", args.paced, args.rate),
                     ("idle", args.idle, IDLE_RATE)]
            for mode, count, rate in plans:
                if count <= 0:
                    continue
                log(f"{feed.name}: starting the {mode} server ({count} alerts)")
                # The idle runs take the paced server at a trader's quiet rate.
                feed.start("paced" if mode == "idle" else mode, count, rate=rate)
                per_receiver = {r.key: [] for r in receivers}
                # Round after round, so that a disturbance spreads over every receiver.
                for round_number in range(1, args.runs + 1):
                    for receiver in receivers:
                        if mode == "burst":
                            run = burst_run(feed, receiver, count, args.timeout,
                                            args.shared_terminal)
                        elif mode == "idle":
                            if receiver.role != "program":
                                continue
                            run = idle_run(feed, receiver, count, rate)
                        else:
                            run = paced_run(feed, receiver, count, rate)
                        if run is None:
                            continue
                        log(f"  {mode} {round_number}/{args.runs} {receiver.label}: "
                            + ", ".join(f"{k} {v:.4g}" if isinstance(v, float) else f"{k} {v}"
                                        for k, v in run.items()))
                        per_receiver[receiver.key].append(run)
                for receiver in receivers:
                    if per_receiver[receiver.key]:
                        results.append({
                            "feed": feed.name, "mode": mode, "receiver": receiver.key,
                            "label": receiver.label, "role": receiver.role, "count": count,
                            "median": medians(per_receiver[receiver.key]),
                            "runs": per_receiver[receiver.key],
                        })
        finally:
            feed.stop()
    return results


def add_ratios(results):
    """orvane's throughput as a share of the Python client's and of the counting receiver's."""
    for row in results:
        if row["mode"] != "burst" or row["role"] != "program":
            continue
        for role, name in (("python", "vs_python"), ("ceiling", "vs_ceiling")):
            other = [r for r in results if r["feed"] == row["feed"] and r["mode"] == "burst"
                     and r["role"] == role and "alerts_per_s" in r["median"]]
            if other and "alerts_per_s" in row["median"]:
                row["median"][name] = (row["median"]["alerts_per_s"]
                                       / other[0]["median"]["alerts_per_s"])


def row_label(row):
    """The receiver's name as a row shows it: the Beast receiver counts in bursts and echoes
    when paced."""
    if row["role"] != "ceiling":
        return row["label"]
    return (f"ceiling: {row['label']}, counting" if row["mode"] == "burst"
            else f"floor: {row['label']} echoing to the pty")


def table(results):
    """The results as Markdown tables: throughput, then latency."""
    def cell(value, form):
        return form.format(value) if value is not None else "-"

    lines = ["| Feed | Receiver | Alerts/s | CPU us/alert | Switches/alert | Peak RSS MiB "
             "| Bytes/alert | vs Python | vs ceiling | Server busy |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for row in (r for r in results if r["mode"] == "burst"):
        m = row["median"]
        if "error" in m:
            lines.append(f"| {row['feed']} | {row_label(row)} | failed: {m['error']} |||||||| ")
            continue
        lines.append("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            row["feed"], row_label(row), cell(m["alerts_per_s"], "{:,.0f}"),
            cell(m["cpu_us_per_alert"], "{:.1f}"), cell(m.get("switches_per_alert"), "{:.3f}"),
            cell(m["max_rss_mib"], "{:.1f}"),
            cell(m["bytes_per_alert"], "{:,.0f}"), cell(m.get("vs_python"), "{:.2f}x"),
            cell(m.get("vs_ceiling"), "{:.2f}x"), cell(m.get("server_busy"), "{:.0%}")))
    lines += ["", "| Feed | Receiver | Latency p50 ms | p99 ms | max ms | lost |",
              "|---|---|---:|---:|---:|---:|"]
    for row in (r for r in results if r["mode"] == "paced"):
        m = row["median"]
        label = row_label(row)
        if "error" in m:
            lines.append(f"| {row['feed']} | {label} | failed: {m['error']} |||| ")
            continue
        lines.append("| {} | {} | {:.2f} | {:.2f} | {:.2f} | {:.0f} |".format(
            row["feed"], label, m["p50_ms"], m["p99_ms"], m["max_ms"], m["lost"]))
    idle = [r for r in results if r["mode"] == "idle"]
    if idle:
        lines += ["", f"| Feed | Receiver | CPU % at {IDLE_RATE:g} alerts/s | Peak RSS MiB | lost |",
                  "|---|---|---:|---:|---:|"]
        for row in idle:
            m = row["median"]
            if "error" in m:
                lines.append(f"| {row['feed']} | {row['label']} | failed: {m['error']} ||| ")
                continue
            lines.append("| {} | {} | {:.2f} | {:.1f} | {:.0f} |".format(
                row["feed"], row["label"], m["cpu_percent"], m["max_rss_mib"], m["lost"]))
    return "\n".join(lines)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"),
                        help="where bin/orvane-sim and bin/ws_count_receiver are (default build/)")
    parser.add_argument("--orvane", help="the orvane binary to measure (default BUILD/bin/orvane)")
    parser.add_argument("--alerts", type=int, default=100_000, help="alerts per burst")
    parser.add_argument("--paced", type=int, default=500, help="alerts per latency run")
    parser.add_argument("--rate", type=float, default=50.0, help="alerts per second when paced")
    parser.add_argument("--idle", type=int, default=30,
                        help=f"alerts per idle run, at {IDLE_RATE:g} per second (0: none)")
    parser.add_argument("--runs", type=int, default=3, help="repeats of each run (median kept)")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per burst at most")
    parser.add_argument("--quick", action="store_true",
                        help="10,000 alerts per burst, 100 paced, one run each")
    parser.add_argument("--only", help="comma-separated receiver keys to run")
    parser.add_argument("--feeds", help="comma-separated feeds to run (websocket, quic)")
    parser.add_argument("--shared-terminal", action="store_true",
                        help="bursts with input and output on one open file description, as in a"
                        " terminal emulator: a program that then loses output when the reader"
                        " falls behind shows fewer bytes per alert")
    parser.add_argument("--json", help="write every run and the medians to this file")
    args = parser.parse_args(argv)
    if args.quick:
        args.alerts, args.paced, args.idle, args.runs = 10_000, 100, 10, 1
    return args


def main(argv):
    args = parse_args(argv)
    bin_dir = os.path.join(args.build_dir, "bin")
    orvane = args.orvane or os.path.join(bin_dir, "orvane")
    receivers = all_receivers(orvane, bin_dir)
    if args.only:
        wanted = args.only.split(",")
        receivers = [r for r in receivers if r.key in wanted]
    feeds = [WebSocketFeed(bin_dir), QuicFeed(bin_dir)]
    if args.feeds:
        feeds = [feed for feed in feeds if feed.name.lower() in args.feeds.lower().split(",")]

    def log(text):
        print(text, file=sys.stderr, flush=True)

    load_before = os.getloadavg()[0]
    results = measure(feeds, receivers, args, log)
    add_ratios(results)
    print(table(results))
    if args.json:
        settings = {k: getattr(args, k) for k in ("alerts", "paced", "rate", "idle", "runs")}
        settings["orvane"] = orvane
        settings["load"] = [round(load_before, 2), round(os.getloadavg()[0], 2)]
        settings["orvane_built"] = time.strftime("%Y-%m-%d %H:%M UTC",
                                                 time.gmtime(os.path.getmtime(orvane)))
        with open(args.json, "w", encoding="utf-8") as file:
            json.dump({"settings": settings, "results": results}, file, indent=1)
    failed = any("error" in row["median"] for row in results)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

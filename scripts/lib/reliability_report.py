#!/usr/bin/python3
"""Turns the rows the fault and load suites recorded (one JSON object per line) and CTest's JUnit
results into docs/reliability.md: one table per feed, then every failed case. A section headed
"Whole runs of the suite" that the page already has is kept as it stands.

    reliability_report.py --rows ROWS --junit JUNIT --seconds N [--short] --markdown OUT
"""

import argparse
import datetime
import json
import os
import platform
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

FEEDS = ("WebSocket", "QUIC", "RabbitMQ")


def read_rows(path):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            line = line.strip()
            if not line:
                continue
            try:
                rows.append(json.loads(line))
            except json.JSONDecodeError as error:
                raise SystemExit(f"{path}:{number}: not a row: {error}") from error
    return rows


def read_junit(path):
    """(cases run, names of the failed cases)."""
    if not os.path.exists(path):
        return 0, []
    root = ElementTree.parse(path).getroot()
    cases = root.iter("testcase")
    run, failed = 0, []
    for case in cases:
        if case.get("status") == "notrun" or case.find("skipped") is not None:
            continue
        run += 1
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(case.get("name"))
    return run, failed


def commit():
    try:
        return subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def cell_seconds(value):
    return "-" if value is None else f"{value:.1f} s"


def feed_table(rows):
    lines = ["| Fault or input | What the program did | Alerts again after | Alerts lost "
             "| Crashes |",
             "|---|---|---:|---:|---:|"]
    for row in rows:
        fault = row["fault"].replace("|", "\\|")
        behaviour = row["behaviour"].replace("|", "\\|")
        lines.append(f"| {fault} | {behaviour} | {cell_seconds(row.get('recovery_seconds'))} "
                     f"| {'-' if row['alerts_lost'] is None else row['alerts_lost']} "
                     f"| {row['crashes']} |")
    return "\n".join(lines)


# A section of the page written by hand (figures of whole test runs, which no case records): a
# rewrite of the page keeps it as it stands, before "Running it".
KEPT_SECTION = "## Whole runs of the suite"


def kept_section(path):
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read()
    except FileNotFoundError:
        return []
    start = text.find("\n" + KEPT_SECTION + "\n")
    if start < 0:
        return []
    end = text.find("\n## ", start + 1)
    section = text[start + 1 : end if end >= 0 else len(text)].rstrip("\n")
    return ["", *section.split("\n")]


def markdown(rows, cases_run, failed, seconds, short, kept=()):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lost = sum(row["alerts_lost"] or 0 for row in rows)
    crashes = sum(row["crashes"] for row in rows)
    lines = [
        "# Reliability",
        "",
        f"Made by `scripts/reliability{' --short' if short else ''}` on {now} at commit"
        f" {commit()}, on {os.cpu_count()} cores of Linux {platform.release()}:"
        f" {cases_run} cases of the fault and load suites in {seconds // 60} min {seconds % 60} s,"
        f" {len(failed)} failed; {len(rows)} recorded outcomes, {lost} alerts lost,"
        f" {crashes} crashes.",
        "",
        "Each case runs orvane (in a real terminal unless it tests the feed alone) against a real"
        " peer: python3-websockets or orvane-sim for WebSocket, orvane-sim's ngtcp2 server for"
        " QUIC, a private RabbitMQ node for the broker and a private cluster of three nodes for"
        " the cluster cases; faults come from the peers themselves,"
        " a fault-injecting TCP proxy and a UDP relay on loopback. A case passes only when the"
        " program kept running (or ended as asked), the terminal stayed intact, the log said what"
        " happened and alerts flowed again. \"Alerts again after\" runs from the end of the fault"
        " to the first alert drawn after it.",
    ]
    if short:
        lines += ["", "Short form: the load cases ran with smaller counts."]
    for feed in FEEDS + tuple(sorted({r["feed"] for r in rows} - set(FEEDS))):
        feed_rows = [row for row in rows if row["feed"] == feed]
        if not feed_rows:
            continue
        lines += ["", f"## {feed}", "", feed_table(feed_rows)]
    lines += ["", "## Failed cases", ""]
    lines += [f"- {name}" for name in failed] if failed else ["None."]
    lines += ["", "A \"-\" under alerts lost: the case does not count them (another case of the"
              " same feed does). Alerts counted as lost are ones that never reached the program:"
              " the behaviour column says where they went."]
    lines += kept
    lines += [
        "",
        "## Running it",
        "",
        "```sh",
        "scripts/reliability           # full counts; rewrites this page",
        "scripts/reliability --short   # smaller load counts, as scripts/test runs it",
        "```",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", required=True)
    parser.add_argument("--junit", required=True)
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--markdown", required=True)
    args = parser.parse_args(argv)
    rows = read_rows(args.rows)
    cases_run, failed = read_junit(args.junit)
    text = markdown(rows, cases_run, failed, args.seconds, args.short, kept_section(args.markdown))
    with open(args.markdown, "w", encoding="utf-8") as file:
        file.write(text)
    print(text)
    # Losses a case accepts (alerts published while a restarted broker had no queue for them)
    # are the case's own assertion and stay visible in the table; a crash never passes.
    crashed = [row for row in rows if row["crashes"]]
    return 1 if failed or crashed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

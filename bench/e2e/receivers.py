"""The programs that receive a feed in the wire-to-screen benchmark, each on a pseudo-terminal.

A receiver gives the command that connects it to a feed in a mode ("burst" or "paced"), or None
when it cannot speak that feed, and the keys that make it quit (None: it is sent SIGTERM, or it
ends by itself).
"""

import atexit
import os
import shutil
import tempfile
from dataclasses import dataclass
from typing import Callable, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


@dataclass
class Receiver:
    key: str  # short name used in the results
    label: str  # name shown in the table
    role: str  # "program", "python" (the baseline) or "ceiling" (counts or echoes only)
    command: Callable  # (feed, mode, count) -> argv or None
    quit_keys: Optional[bytes] = None


def orvane(binary, config, key, label):
    def command(feed, mode, count):
        return [binary, "--config", os.path.join(HERE, config)] + feed.orvane_args()

    return Receiver(key, label, "program", command, quit_keys=b"q")


def orvane_journalling(binary, config, key, label):
    """orvane as above with a journal on: every alert of a run also goes to a file, fresh per run."""
    directory = tempfile.mkdtemp(prefix="orvane-bench-journal-")
    atexit.register(shutil.rmtree, directory, True)

    def command(feed, mode, count):
        path = os.path.join(directory, f"{key}.jsonl")
        if os.path.exists(path):
            os.remove(path)
        return ([binary, "--config", os.path.join(HERE, config), "--journal", path]
                + feed.orvane_args())

    return Receiver(key, label, "program", command, quit_keys=b"q")


def python_client():
    def command(feed, mode, count):
        if not hasattr(feed, "ws_url"):
            return None
        return [PYTHON, os.path.join(HERE, "python_client.py"), feed.ws_url()]

    return Receiver("python", "Python client (websockets + json)", "python", command)


def count_receiver(bin_dir):
    binary = os.path.join(bin_dir, "ws_count_receiver")

    def command(feed, mode, count):
        if not hasattr(feed, "ws_url"):
            return None
        if mode == "paced":
            return [binary, feed.ws_url(), "--echo"]
        # The Status message comes first, then the burst.
        return [binary, feed.ws_url(), "--expect", str(count + 1)]

    return Receiver("ceiling", "Beast receiver", "ceiling", command)


def quic_count_receiver(bin_dir):
    binary = os.path.join(bin_dir, "quic_count_receiver")

    def command(feed, mode, count):
        if not hasattr(feed, "quic_url"):
            return None
        if mode == "paced":
            return [binary, feed.quic_url(), "--echo"]
        return [binary, feed.quic_url(), "--expect", str(count)]

    return Receiver("quic-ceiling", "ngtcp2 receiver", "ceiling", command)


def all_receivers(orvane_binary, bin_dir):
    return [
        orvane(orvane_binary, "compact3.toml", "orvane-compact3", "orvane compact, 3 lines"),
        orvane(orvane_binary, "standard10.toml", "orvane-standard10", "orvane standard, 10 lines"),
        orvane_journalling(orvane_binary, "compact3.toml", "orvane-compact3-journal",
                           "orvane compact, 3 lines, with a journal"),
        python_client(),
        count_receiver(bin_dir),
        quic_count_receiver(bin_dir),
    ]

#!/usr/bin/python3
"""The Python baseline of the wire-to-screen benchmark.

A client as a Python programmer would write it with Debian's python3-websockets: every message
is decoded with json.loads and every alert printed as one formatted line. It runs until the
server closes or a signal ends it.

    python_client.py ws://127.0.0.1:PORT/api/ws/alerts
"""

import asyncio
import json
import sys

import websockets


def alert_line(row):
    """One screen line for an alert row, with the same facts as orvane's compact row."""
    form = "{tier:<2}{code:<3}{symbol:<6} ${price:>8.2f} {move:>+7.2f}% {volume:>8} {country:>3}"
    return form.format(
        tier=row.get("tier", "?"),
        code=row.get("alert_type_code", "?"),
        symbol=row.get("symbol", "?"),
        price=float(row.get("price", 0.0)),
        move=float(row.get("move_percent") or 0.0),
        volume=row.get("volume_display", row.get("volume", "")),
        country=row.get("country") or "---",
    )


async def receive(url):
    # No compression, as the server offers none; the default frame limit of 1 MiB is ample.
    async with websockets.connect(url, compression=None, ping_interval=None) as ws:
        async for text in ws:
            message = json.loads(text)
            kind = message.get("type")
            if kind == "Alert":
                print(alert_line(message["data"]))
            elif kind == "Ping":
                await ws.send('{"type":"Pong"}')


def main():
    if len(sys.argv) != 2:
        print("usage: python_client.py ws://HOST:PORT/PATH", file=sys.stderr)
        return 2
    try:
        asyncio.run(receive(sys.argv[1]))
    except websockets.ConnectionClosed:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

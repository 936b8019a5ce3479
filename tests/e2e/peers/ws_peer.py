#!/usr/bin/python3
"""A scripted WebSocket alert server for the feed tests, on loopback only.

Prints "PORT <n>" on standard output once it listens, then plays one scenario and writes what
it saw to the record file, one "<event> <detail>" line each, flushed at once:

  stream      one connection: alert, news, two statuses, an app-level ping (the reply is
              recorded), a ping frame (recorded once the matching pong came back), a binary
              message, an undecodable text, a last alert; then it waits for the client's close.
  close_once  closes the first connection with 1000 "bye" at once; records the second one and
              waits for the client's close.
  flood       sends alerts without pause until the client closes the connection.
  burst       one connection: --count alerts with the symbols B0001, B0002, ... sent back to
              back as fast as the socket takes them; then it waits for the client's close.
  paced       every connection: --count alerts with the symbols P00001, P00002, ... one each
              --interval-ms; then it waits for the client's close. With --first-size, the first
              connection starts with one alert (symbol HUGE) padded to exactly that many bytes.
              With --tiers, the alerts' tiers go through those letters in turn (default A).
              Each alert's evaluation follows from its number (see evaluation()).
              Runs until it is stopped.

  mixed       one connection: --count alerts M00001... each after --bad-per-good undecodable
              texts of several kinds, each carrying its serial "bad-<n>"; then it waits.
  hostile     every connection: a text nested --depth levels deep in arrays, another in
              objects, then a text frame that is not UTF-8, then (never reached when the client
              fails the connection on it) the alert AFTER; on the second connection only the
              alert AFTER2. Runs until it is stopped.
  hostile_text
              one connection: an alert whose symbol sets the window title and whose company
              holds a C1 CSI, an alert NEWS1 with news whose headline sets the title and whose
              keyword clears the screen (all as JSON escapes), a text with raw ESC and BEL that
              does not decode, then the alert AFTER; then it waits for the client's close.

--port listens on a given port instead of one of the system's choosing (a restarted server).

With --cert and --key it serves wss and records the server name the client asked for.
"""

import argparse
import asyncio
import json
import ssl
import sys

import websockets

ALERT = {
    "timestamp": "2026-02-27T14:22:44Z",
    "symbol": "ABCD",
    "alert_type": "hod_break",
    "alert_type_code": "H",
    "alert_type_display": "HOD Break",
    "price": 4.25,
    "move_amount": 0.35,
    "move_percent": 8.97,
    "volume": 1250000,
    "volume_display": "1.2M",
    "volume_ratio": 3.4,
    "tier": "A",
    "tier_display": "A",
    "details": "HOD x2",
    "recommendation": "TAKE",
    "confidence_score": 0.82,
    "reasoning": ["volume"],
}

NEWS = {
    "symbol": "ABCD",
    "timestamp": "2026-02-27T14:22:44Z",
    "has_breaking_news": True,
    "articles": [],
    "lookback_minutes": 30,
    "keywords": ["fda"],
}


def evaluation(i):
    """The evaluation of paced alert i, different for each alert so that a card can be checked."""
    return {
        "recommendation": ("TAKE", "CAUTION", "PASS")[i % 3],
        "confidence_score": round(0.5 + (i % 50) / 100, 2),
        "historical_win_rate": round(0.3 + (i % 40) / 100, 2),
        "sample_size": 100 + i,
        "reasoning": [f"First reason of alert {i}", f"Second reason of alert {i}"],
    }


def envelope(kind, data=None):
    message = {"type": kind}
    if data is not None:
        message["data"] = data
    return json.dumps(message)


class Peer:
    def __init__(self, record_path, scenario, count, interval=0.0, first_size=None,
                 bad_per_good=100, depth=10000, tiers="A"):
        self.record_file = open(record_path, "a", encoding="utf-8")
        self.scenario = scenario
        self.count = count
        self.interval = interval
        self.first_size = first_size
        self.bad_per_good = bad_per_good
        self.depth = depth
        self.tiers = tiers
        self.connections = 0
        self.done = asyncio.get_running_loop().create_future()

    def record(self, event, detail=""):
        self.record_file.write(f"{event} {detail}\n")
        self.record_file.flush()

    async def handler(self, ws, _path=None):
        self.connections += 1
        self.record("connected", str(self.connections))
        self.record("path", ws.path)
        if self.scenario == "stream":
            await self.stream(ws)
        elif self.scenario == "flood":
            await self.flood(ws)
        elif self.scenario == "burst":
            await self.burst(ws)
        elif self.scenario == "mixed":
            await self.mixed(ws)
        elif self.scenario == "hostile_text":
            await self.hostile_text(ws)
        elif self.scenario == "hostile":
            await self.hostile(ws, self.connections)
            return
        elif self.scenario == "paced":
            await self.paced(ws, self.connections)
            return
        elif self.connections == 1:
            await ws.close(1000, "bye")
            return
        await self.wait_for_close(ws)
        if not self.done.done():
            self.done.set_result(None)

    async def stream(self, ws):
        await ws.send(envelope("Alert", ALERT))
        await ws.send(envelope("NewsContext", NEWS))
        await ws.send(envelope("Status", {"connected": False}))
        await ws.send(envelope("Status", {"connected": True}))
        await ws.send(envelope("Ping"))
        reply = await asyncio.wait_for(ws.recv(), 10)
        self.record("text_reply", reply if isinstance(reply, str) else "binary")
        pong = await ws.ping(b"probe-123")
        await asyncio.wait_for(pong, 10)  # completes only for a pong with the same payload
        self.record("ping_answered", "probe-123")
        await ws.send(b"\x00\x01binary")
        await ws.send(envelope("Unknown"))
        await ws.send(envelope("Alert", dict(ALERT, symbol="LAST")))

    async def flood(self, ws):
        text = envelope("Alert", ALERT)
        sent = 0
        try:
            while True:
                await ws.send(text)
                sent += 1
                await asyncio.sleep(0)  # let the reading task see the client's Close frame
        except websockets.ConnectionClosed:
            pass
        self.record("flooded", str(sent))

    async def burst(self, ws):
        texts = [envelope("Alert", dict(ALERT, symbol=f"B{i:04d}", tier="B", tier_display="B"))
                 for i in range(1, self.count + 1)]
        for text in texts:
            await ws.send(text)
        self.record("burst_sent", str(len(texts)))

    async def paced(self, ws, connection):
        try:
            if connection == 1 and self.first_size is not None:
                text = padded_alert(self.first_size)
                await ws.send(text)
                self.record("sent_huge", str(len(text.encode())))
            for i in range(1, self.count + 1):
                tier = self.tiers[(i - 1) % len(self.tiers)]
                await ws.send(envelope("Alert", dict(ALERT, symbol=f"P{i:05d}", tier=tier,
                                                     tier_display=tier, **evaluation(i))))
                await asyncio.sleep(self.interval)
            self.record("paced_sent", str(self.count))
        except websockets.ConnectionClosed:
            self.record("paced_broken", str(connection))
        await self.wait_for_close(ws)

    async def mixed(self, ws):
        serial = 0
        for i in range(1, self.count + 1):
            for _ in range(self.bad_per_good):
                serial += 1
                await ws.send(undecodable(serial))
            await ws.send(envelope("Alert", dict(ALERT, symbol=f"M{i:05d}")))
        self.record("mixed_sent", f"{self.count} {serial}")

    async def hostile(self, ws, connection):
        if connection == 1:
            depth = self.depth
            await ws.send('{"type":"Alert","data":' + "[" * depth + "]" * depth + "}")
            await ws.send(json.dumps({"type": "Alert", "data": dict(ALERT, symbol="DEEP")})[:-2]
                          + ',"extra":' + '{"a":' * depth + "1" + "}" * depth + "}}")
            # A text frame whose payload is not UTF-8, written below the library's own checks.
            await ws.write_frame(True, websockets.frames.Opcode.TEXT,
                                 envelope("Alert", dict(ALERT, symbol="BADU")).encode()
                                 .replace(b"BADU", b"BA\xff\xfe"))
            self.record("hostile_sent", str(depth))
            await ws.send(envelope("Alert", dict(ALERT, symbol="AFTER")))
        else:
            await ws.send(envelope("Alert", dict(ALERT, symbol="AFTER2")))
        await self.wait_for_close(ws)

    async def hostile_text(self, ws):
        await ws.send(envelope("Alert", dict(ALERT, symbol="EV\x1b]0;PWNED\x07",
                                             company_name="Acme\x9b2J Corp")))
        await ws.send(envelope("Alert", dict(ALERT, symbol="NEWS1")))
        article = {"provider": "wire", "article_id": "1", "headline": "h\x1b]0;T\x07",
                   "article_time": "2026-02-27T14:22:00Z", "matched_keywords": []}
        await ws.send(envelope("NewsContext", dict(NEWS, symbol="NEWS1", articles=[article],
                                                   keywords=["a\x1b[2Jb"])))
        await ws.send("\x1b]0;PWNED\x07 {not json")
        await ws.send(envelope("Alert", dict(ALERT, symbol="AFTER")))
        self.record("hostile_text_sent")

    async def wait_for_close(self, ws):
        try:
            async for message in ws:
                self.record("unexpected", message if isinstance(message, str) else "binary")
        except websockets.ConnectionClosed:
            pass
        await ws.wait_closed()
        self.record("closed", f"{ws.close_code} {ws.close_reason!r}")


def undecodable(serial):
    """A text no reader can turn into a server message, of one of several kinds."""
    kinds = [
        '{{"type":"Alert","data":{{"symbol":"bad-{0}"',                   # cut short
        '{{"type":"Nonsense","data":"bad-{0}"}}',                          # unknown variant
        '{{"type":"Alert","data":{{"symbol":"bad-{0}"}}}}',                # missing fields
        '{{"type":"Alert","data":{{"symbol":"bad-{0}","price":"high"}}}}',  # wrong type
        'bad-{0} is not JSON',
    ]
    return kinds[serial % len(kinds)].format(serial)


def padded_alert(size):
    """An Alert message of exactly `size` bytes, its details padded with x."""
    bare = envelope("Alert", dict(ALERT, symbol="HUGE", details=""))
    return envelope("Alert", dict(ALERT, symbol="HUGE", details="x" * (size - len(bare))))


def tls_context(cert, key, peer):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.sni_callback = lambda _sock, name, _ctx: peer.record("sni", str(name))
    return context


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True,
                        choices=["stream", "close_once", "flood", "burst", "paced", "mixed",
                                 "hostile", "hostile_text"])
    parser.add_argument("--count", type=int, default=3000,
                        help="alerts of the burst and paced scenarios")
    parser.add_argument("--interval-ms", type=float, default=50.0,
                        help="pause between the alerts of the paced scenario")
    parser.add_argument("--first-size", type=int, help="paced: size of the first message")
    parser.add_argument("--bad-per-good", type=int, default=100)
    parser.add_argument("--depth", type=int, default=10000)
    parser.add_argument("--tiers", default="A", help="paced: the tiers of the alerts, in turn")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--record", required=True)
    parser.add_argument("--host", default="127.0.0.1", choices=["127.0.0.1", "::1"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    peer = Peer(args.record, args.scenario, args.count, args.interval_ms / 1000,
                args.first_size, args.bad_per_good, args.depth, args.tiers)
    context = tls_context(args.cert, args.key, peer) if args.cert else None
    async with websockets.serve(peer.handler, args.host, args.port, ssl=context) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await peer.done
    peer.record("exit")


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)

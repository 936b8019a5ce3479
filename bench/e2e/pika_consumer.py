#!/usr/bin/python3
"""The Python baseline of the RabbitMQ row.

A consumer as a Python programmer would write it with Debian's python3-pika: every body is
decoded with json.loads, printed as one formatted line and acknowledged. It runs until a signal
ends it.

    pika_consumer.py PORT QUEUE PREFETCH
"""

import json
import signal
import sys

import pika


def alert_line(alert):
    """One screen line for an evaluated alert, with the same facts as orvane's compact row."""
    form = "{tier:<2}{kind:<12}{symbol:<6} ${price:>8.2f} {volume:>10} {country:>3} {verdict}"
    return form.format(
        tier=alert.get("quality_tier") or "?",
        kind=alert.get("alert_type", "?")[:11],
        symbol=alert.get("symbol", "?"),
        price=float(alert.get("price") or 0.0),
        volume=alert.get("volume") or 0,
        country=alert.get("country") or "---",
        verdict=alert.get("recommendation") or "",
    )


def main():
    if len(sys.argv) != 4:
        print("usage: pika_consumer.py PORT QUEUE PREFETCH", file=sys.stderr)
        return 2
    port, queue, prefetch = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    connection = pika.BlockingConnection(pika.ConnectionParameters("127.0.0.1", port))
    channel = connection.channel()
    channel.basic_qos(prefetch_count=prefetch)

    def on_message(ch, method, _properties, body):
        print(alert_line(json.loads(body)))
        ch.basic_ack(delivery_tag=method.delivery_tag)

    channel.basic_consume(queue=queue, on_message_callback=on_message)
    channel.start_consuming()
    return 0


if __name__ == "__main__":
    sys.exit(main())

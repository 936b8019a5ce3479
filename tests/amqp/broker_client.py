"""An independent AMQP client for the amqp tests: sets up and inspects broker state.

Usage: broker_client.py PORT COMMAND ARGS...
  publish EXCHANGE ROUTING_KEY COUNT     publishes COUNT messages "m0".."m{COUNT-1}"
  publish-bodies EXCHANGE FILE [QUEUE MOST]
                                         publishes every body of FILE (each a 4-byte big-endian
                                         length and the bytes) and prints how many; with QUEUE,
                                         waits whenever QUEUE holds more than MOST messages
  drain QUEUE COUNT SECONDS              takes messages off QUEUE until COUNT came or SECONDS
                                         passed, and prints how many came
  declare-queue NAME TTL_MS              declares a plain queue with only x-message-ttl
  declare-exchange NAME TYPE DURABLE     DURABLE is 0 or 1
  delete-exchange NAME
  delete-queue NAME...
  exchange-exists NAME                   prints "yes" or "no"
"""
import struct
import sys
import time

import pika


def publish_bodies(channel, args):
    exchange, path = args[0], args[1]
    queue, most = (args[2], int(args[3])) if len(args) > 3 else (None, 0)
    with open(path, "rb") as f:
        data = f.read()
    sent, at = 0, 0
    while at < len(data):
        if queue is not None and sent % 200 == 0:
            while channel.queue_declare(queue, passive=True).method.message_count > most:
                time.sleep(0.005)
        (size,) = struct.unpack_from(">I", data, at)
        channel.basic_publish(exchange=exchange, routing_key="", body=data[at + 4 : at + 4 + size])
        at += 4 + size
        sent += 1
    print(sent)


def drain(channel, queue, count, seconds):
    started, taken = time.monotonic(), 0
    for method, _, _ in channel.consume(queue, auto_ack=True, inactivity_timeout=0.5):
        if method is not None:
            taken += 1
        if taken == count or time.monotonic() - started > seconds:
            break
    channel.cancel()
    print(taken)



def main():
    port = int(sys.argv[1])
    command, args = sys.argv[2], sys.argv[3:]
    params = pika.ConnectionParameters(host="127.0.0.1", port=port)
    connection = pika.BlockingConnection(params)
    channel = connection.channel()
    # Every publish waits for the broker's confirm: what a command says it published is queued.
    channel.confirm_delivery()
    if command == "publish":
        exchange, key, count = args[0], args[1], int(args[2])
        for i in range(count):
            channel.basic_publish(exchange=exchange, routing_key=key, body=f"m{i}".encode())
    elif command == "publish-bodies":
        publish_bodies(channel, args)
    elif command == "drain":
        drain(channel, args[0], int(args[1]), float(args[2]))
    elif command == "declare-queue":
        channel.queue_declare(args[0], arguments={"x-message-ttl": int(args[1])})
    elif command == "bind-queue":
        channel.queue_bind(args[0], args[1])
    elif command == "declare-exchange":
        channel.exchange_declare(args[0], exchange_type=args[1], durable=args[2] == "1")
    elif command == "delete-exchange":
        channel.exchange_delete(args[0])
    elif command == "delete-queue":
        for name in args:
            channel.queue_delete(name)
    elif command == "exchange-exists":
        try:
            channel.exchange_declare(args[0], passive=True)
            print("yes")
        except pika.exceptions.ChannelClosedByBroker:
            print("no")
    else:
        raise SystemExit(f"unknown command {command}")
    connection.close()


if __name__ == "__main__":
    main()

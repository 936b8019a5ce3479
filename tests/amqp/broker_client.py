"""An independent AMQP client for the amqp tests: sets up and inspects broker state.

Usage: broker_client.py PORT COMMAND ARGS...
  publish EXCHANGE ROUTING_KEY COUNT     publishes COUNT messages "m0".."m{COUNT-1}"
  declare-queue NAME TTL_MS              declares a plain queue with only x-message-ttl
  declare-exchange NAME TYPE DURABLE     DURABLE is 0 or 1
  delete-exchange NAME
  delete-queue NAME
  exchange-exists NAME                   prints "yes" or "no"
"""
import sys

import pika


def main():
    port = int(sys.argv[1])
    command, args = sys.argv[2], sys.argv[3:]
    params = pika.ConnectionParameters(host="127.0.0.1", port=port)
    connection = pika.BlockingConnection(params)
    channel = connection.channel()
    if command == "publish":
        exchange, key, count = args[0], args[1], int(args[2])
        for i in range(count):
            channel.basic_publish(exchange=exchange, routing_key=key, body=f"m{i}".encode())
    elif command == "declare-queue":
        channel.queue_declare(args[0], arguments={"x-message-ttl": int(args[1])})
    elif command == "bind-queue":
        channel.queue_bind(args[0], args[1])
    elif command == "declare-exchange":
        channel.exchange_declare(args[0], exchange_type=args[1], durable=args[2] == "1")
    elif command == "delete-exchange":
        channel.exchange_delete(args[0])
    elif command == "delete-queue":
        channel.queue_delete(args[0])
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

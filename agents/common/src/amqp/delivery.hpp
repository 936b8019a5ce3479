#pragma once

#include "amqp/channel_state.hpp"
#include "error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline_common::amqp {

class Connection;

// How one delivery is settled: acknowledged, or rejected (requeued or not); multiple false.
struct Settlement {
  std::uint64_t delivery_tag = 0;
  bool positive = true;
  bool requeue = false;
};

// Sends acknowledgements for the deliveries of one consumer. It holds the connection weakly, so
// that deliveries kept after their consumer and connection are gone only fail to acknowledge.
class Acknowledger {
 public:
  Acknowledger(std::weak_ptr<Connection> connection, std::shared_ptr<ChannelState> channel)
      : connection_(std::move(connection)), channel_(std::move(channel)) {}

  // Sends basic.ack or basic.nack (multiple false) without waiting for anything: at once when the
  // connection's owner is idle, else through it. Fails at once when the channel or connection is
  // known closed.
  CommonResult<void> ack(std::uint64_t delivery_tag) const;
  CommonResult<void> nack(std::uint64_t delivery_tag, bool requeue) const;
  // Every settlement, in order, written together: at once when the connection's owner is idle,
  // else in one request to it. Takes the settlements (the vector is left empty, its storage kept)
  // and fails as a whole when the channel or the connection is known closed.
  CommonResult<void> settle(std::vector<Settlement>& settlements) const;

 private:
  CommonResult<void> send(std::uint64_t delivery_tag, bool positive, bool requeue) const;
  // The connection to hand a request to; fails when the channel or connection is known closed.
  CommonResult<std::shared_ptr<Connection>> owner() const;

  std::weak_ptr<Connection> connection_;
  std::shared_ptr<ChannelState> channel_;
};

// One message delivered to a consumer, with the means to acknowledge or reject it.
struct Delivery {
  std::uint64_t delivery_tag = 0;
  bool redelivered = false;
  std::string exchange;
  std::string routing_key;
  std::string body;
  // Where a stream's message stands in it: the delivery's x-stream-offset header. None for a
  // queue's message.
  std::optional<std::int64_t> stream_offset;
  std::shared_ptr<const Acknowledger> acknowledger;

  CommonResult<void> ack() const { return acknowledger->ack(delivery_tag); }
  CommonResult<void> nack(bool requeue) const { return acknowledger->nack(delivery_tag, requeue); }
};

}  // namespace tessaline_common::amqp

#include "amqp/delivery.hpp"

#include "amqp/connection.hpp"

namespace tessaline_common::amqp {

AmqpResult<void> Acknowledger::ack(std::uint64_t delivery_tag) const {
  return send(delivery_tag, true, false);
}

AmqpResult<void> Acknowledger::nack(std::uint64_t delivery_tag, bool requeue) const {
  return send(delivery_tag, false, requeue);
}

AmqpResult<void> Acknowledger::send(std::uint64_t delivery_tag, bool positive, bool requeue) const {
  if (!channel_->open.load()) {
    return AmqpError{"channel " + std::to_string(channel_->id) + " is closed"};
  }
  const auto connection = connection_.lock();
  if (!connection || !connection->is_open()) return AmqpError{"connection is closed"};
  connection->post([channel = channel_, delivery_tag, positive, requeue](Session& session) {
    session.acknowledge(channel, delivery_tag, positive, requeue);
  });
  return {};
}

}  // namespace tessaline_common::amqp

#include "amqp/delivery.hpp"

#include "amqp/connection.hpp"

#include <utility>

namespace tessaline_common::amqp {

CommonResult<void> Acknowledger::ack(std::uint64_t delivery_tag) const {
  return send(delivery_tag, true, false);
}

CommonResult<void> Acknowledger::nack(std::uint64_t delivery_tag, bool requeue) const {
  return send(delivery_tag, false, requeue);
}

CommonResult<std::shared_ptr<Connection>> Acknowledger::owner() const {
  if (!channel_->open.load()) {
    return CommonError::rabbitmq("channel " + std::to_string(channel_->id) + " is closed");
  }
  auto connection = connection_.lock();
  if (!connection || !connection->is_open()) return CommonError::rabbitmq("connection is closed");
  return connection;
}

CommonResult<void> Acknowledger::send(std::uint64_t delivery_tag, bool positive,
                                      bool requeue) const {
  std::vector<Settlement> one{{delivery_tag, positive, requeue}};
  return settle(one);
}

CommonResult<void> Acknowledger::settle(std::vector<Settlement>& settlements) const {
  if (settlements.empty()) return {};
  auto connection = owner();
  if (!connection) {
    settlements.clear();
    return connection.error();
  }
  // Written here when the owner is idle (the usual case: it waits for the next deliveries, which
  // the broker holds back until these are acknowledged); the caller's vector keeps its storage.
  const bool written = (*connection)->run_if_idle([this, &settlements](Session& session) {
    session.settle(channel_, settlements);
  });
  if (!written) {
    (*connection)->post([channel = channel_, taken = settlements](Session& session) {
      session.settle(channel, taken);
    });
  }
  settlements.clear();
  return {};
}

}  // namespace tessaline_common::amqp

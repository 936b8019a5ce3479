#pragma once

#include "amqp/amqp_error.hpp"
#include "amqp/delivery.hpp"

#include <span>
#include <vector>

namespace tessaline_common::amqp {

// A consumer that handles its deliveries where they are read, on the connection's owner thread,
// instead of having them handed to a task: no other thread has to wake up between a batch's
// arrival and its acknowledgements. Given when the consumer starts, it sees every delivery.
class DeliveryHandler {
 public:
  DeliveryHandler() = default;
  DeliveryHandler(const DeliveryHandler&) = delete;
  DeliveryHandler& operator=(const DeliveryHandler&) = delete;
  virtual ~DeliveryHandler() = default;

  // One batch (what one read of the socket brought), in delivery order. Appends how each
  // delivery it dealt with is to be settled, in order; the connection writes them as soon as it
  // returns. A delivery left without a settlement stays unacknowledged: the broker redelivers it
  // once the channel closes. The connection waits meanwhile, so it must not block.
  virtual void handle(std::span<const Delivery> batch, std::vector<Settlement>& settlements) = 0;

  // The settlements of the batch just handled could not be written: the connection is gone.
  virtual void settle_failed(std::span<const Settlement> settlements, const AmqpError& error) = 0;
};

}  // namespace tessaline_common::amqp

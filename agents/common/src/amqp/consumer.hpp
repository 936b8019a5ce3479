#pragma once

#include "amqp/channel.hpp"
#include "amqp/consumer_queue.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace tessaline_common::amqp {

// A started consumer: an asynchronous stream of deliveries that keeps its channel open for as
// long as it lives. Dropping it closes the channel, and the broker requeues what was not
// acknowledged. Use it from one task at a time.
class Consumer {
 public:
  Consumer(Channel channel, std::shared_ptr<ConsumerQueue> queue)
      : channel_(std::move(channel)), queue_(std::move(queue)) {}

  // Completes (with no error) once an item is ready, without taking it. Supports per-operation
  // cancellation (completing with operation_aborted) so that it can lose a race in `||` without
  // losing a delivery.
  template <class Token>
  auto async_wait_ready(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [queue = queue_](auto handler) { queue->park(make_ready_wait(std::move(handler))); },
        token);
  }

  // The next item without waiting.
  std::optional<ConsumerItem> try_next() { return queue_->try_next(); }
  // Wakes a wait for the next item without one (the next wait at once when none is parked), from
  // any thread: for a consumer that watches something else besides its stream.
  void interrupt() { queue_->interrupt(); }
  // Moves up to `max` ready deliveries to `out` without waiting; the whole batch at once.
  std::size_t take_deliveries(std::vector<Delivery>& out, std::size_t max) {
    return queue_->take_deliveries(out, max);
  }
  // Gives deliveries done with (settled or left to the broker) back for reuse; `spent` is left
  // empty.
  void recycle(std::vector<Delivery>& spent) { queue_->recycle(spent); }

 private:
  Channel channel_;
  std::shared_ptr<ConsumerQueue> queue_;
};

}  // namespace tessaline_common::amqp

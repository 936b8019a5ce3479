/*
 * Offers the consumer queue's parked wait as awaitables.
 */
#include "amqp/consumer.hpp"

#include <boost/asio/use_awaitable.hpp>

namespace tessaline_common::amqp {

boost::asio::awaitable<void> Consumer::wait_ready() {
  co_await async_wait_ready(boost::asio::use_awaitable);
}

boost::asio::awaitable<ConsumerItem> Consumer::next() {
  for (;;) {
    if (auto item = queue_->try_next()) co_return std::move(*item);
    // interrupt() also ends this wait, without an item, so the loop tries again.
    co_await wait_ready();
  }
}

}  // namespace tessaline_common::amqp

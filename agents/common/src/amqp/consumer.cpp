#include "amqp/consumer.hpp"

#include <boost/asio/use_awaitable.hpp>

namespace tessaline_common::amqp {

Consumer& Consumer::operator=(Consumer&& other) noexcept {
  if (this != &other) {
    if (queue_) queue_->clear_handler();
    channel_ = std::move(other.channel_);
    queue_ = std::move(other.queue_);
  }
  return *this;
}

Consumer::~Consumer() {
  // Before the channel goes: the handler may refer to what its owner is about to destroy.
  if (queue_) queue_->clear_handler();
}

boost::asio::awaitable<void> Consumer::wait_ready() {
  co_await async_wait_ready(boost::asio::use_awaitable);
}

boost::asio::awaitable<ConsumerItem> Consumer::next() {
  for (;;) {
    if (auto item = queue_->try_next()) co_return std::move(*item);
    co_await wait_ready();
  }
}

}  // namespace tessaline_common::amqp

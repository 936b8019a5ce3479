#pragma once

// What the broker tests of the pool share: a pool made before each case, the wait for its
// connection to close, and taking a consumer's next item the way the feed does.
#include "amqp/consumer.hpp"
#include "broker.hpp"
#include "polling.hpp"
#include "rabbitmq/pool.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orvane::test {

// A pool of one channel slot on the private broker, made before each case.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = run(tessaline_common::RabbitMQPool::create({Broker::get().url(), 1}));
    ASSERT_TRUE(created) << created.error().display();
    pool = *created;
  }

  std::shared_ptr<tessaline_common::RabbitMQPool> pool;
};

// True once the pool's connection is seen closed (a close sent by the broker arrives by itself).
inline bool connection_closes(const tessaline_common::RabbitMQPool& pool,
                              std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
  return eventually([&pool] { return !pool.connection_is_open(); }, timeout);
}

// The next item of the stream, waiting for one: a ready wait, then a take, as the feed does. A
// wait woken without an item (an interruption) waits again.
inline boost::asio::awaitable<tessaline_common::amqp::ConsumerItem> next_item(
    tessaline_common::amqp::Consumer& consumer) {
  namespace asio = boost::asio;
  for (;;) {
    if (auto item = consumer.try_next()) co_return std::move(*item);
    auto [ec] = co_await consumer.async_wait_ready(asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }
}

}  // namespace orvane::test

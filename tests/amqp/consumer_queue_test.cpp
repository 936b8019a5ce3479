// The hand-over between a connection's owner and a consumer, without a broker.
#include "amqp/consumer_queue.hpp"
#include "amqp/consumer.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tessaline_common::amqp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

std::vector<Delivery> batch_of(std::uint64_t count, std::uint64_t first_tag = 1) {
  std::vector<Delivery> batch;
  for (std::uint64_t i = 0; i < count; ++i) {
    Delivery d;
    d.delivery_tag = first_tag + i;
    d.body = "m" + std::to_string(first_tag + i);
    batch.push_back(std::move(d));
  }
  return batch;
}

template <class T>
T run_on(asio::io_context& context, asio::awaitable<T> task) {
  auto future = asio::co_spawn(context, std::move(task), asio::use_future);
  context.restart();
  context.run();
  return future.get();
}

// A waiter parked before a batch arrives finds the whole batch when it wakes.
TEST(ConsumerQueue, AParkedWaiterWakesToTheWholeBatch) {
  asio::io_context context;
  auto queue = std::make_shared<ConsumerQueue>();
  auto taken = asio::co_spawn(
      context,
      [&]() -> asio::awaitable<std::size_t> {
        co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                      void(boost::system::error_code)>(
            [&](auto handler) { queue->park(make_ready_wait(std::move(handler))); },
            asio::use_awaitable);
        std::vector<Delivery> out;
        co_return queue->take_deliveries(out, 100);
      }(),
      asio::use_future);
  // Runs the waiter until it is parked; a wake-up, even a wrong one at once, would run here too.
  context.poll();
  ASSERT_NE(taken.wait_for(0s), std::future_status::ready) << "woken without an item";
  std::thread owner([&] {
    auto batch = batch_of(5);
    queue->push(batch);
  });
  context.run();
  owner.join();
  EXPECT_EQ(taken.get(), 5U);
}

// An interruption wakes a parked waiter without an item, or the next one at once when it came
// first, and only once.
TEST(ConsumerQueue, AnInterruptionWakesOneWaitWithoutAnItem) {
  asio::io_context context;
  auto queue = std::make_shared<ConsumerQueue>();
  auto wait = [&]() -> asio::awaitable<void> {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
        [&](auto handler) { queue->park(make_ready_wait(std::move(handler))); },
        asio::use_awaitable);
  };
  auto parked = asio::co_spawn(context, wait(), asio::use_future);
  context.poll();  // parked first
  ASSERT_NE(parked.wait_for(0s), std::future_status::ready) << "woken before the interruption";
  std::thread interrupter([&] { queue->interrupt(); });
  context.run();  // woken by the interruption
  interrupter.join();
  parked.get();
  EXPECT_FALSE(queue->try_next().has_value());

  queue->interrupt();
  run_on(context, wait());  // the interruption came first: at once

  // Spent: the next wait stays parked until a delivery comes.
  using namespace asio::experimental::awaitable_operators;
  const auto first = run_on(context, [&]() -> asio::awaitable<std::size_t> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
    auto woke = co_await (wait() || timer.async_wait(asio::use_awaitable));
    co_return woke.index();
  }());
  EXPECT_EQ(first, 1U) << "an interruption woke two waits";
}

// Deliveries queued before a failure are still handed out, then the failure once, then the end
// for good; pushes after the end are dropped.
TEST(ConsumerQueue, DeliveriesThenFailureThenEndForever) {
  ConsumerQueue queue;
  auto batch = batch_of(2);
  queue.push(batch);
  EXPECT_TRUE(batch.empty());
  queue.fail(
      CommonError::rabbitmq("connection closed by the broker: 320 CONNECTION_FORCED - bye", 320));
  auto more = batch_of(1, 9);
  queue.push(more);

  EXPECT_EQ(std::get<Delivery>(*queue.try_next()).body, "m1");
  EXPECT_EQ(std::get<Delivery>(*queue.try_next()).body, "m2");
  const CommonError failed = std::get<ConsumerFailed>(*queue.try_next()).error;
  EXPECT_EQ(failed.message(), "connection closed by the broker: 320 CONNECTION_FORCED - bye");
  EXPECT_EQ(failed.reply_code(), 320);
  EXPECT_TRUE(std::holds_alternative<ConsumerEnded>(*queue.try_next()));
  EXPECT_TRUE(std::holds_alternative<ConsumerEnded>(*queue.try_next()));
}

TEST(ConsumerQueue, NothingReadyMeansNoItem) {
  ConsumerQueue queue;
  EXPECT_FALSE(queue.try_next().has_value());
  queue.end();
  EXPECT_TRUE(std::holds_alternative<ConsumerEnded>(*queue.try_next()));
}

// Losing a race in `||` cancels the wait without taking anything: the delivery that arrives
// afterwards is still there for the next wait.
TEST(ConsumerQueue, ACancelledWaitLosesNothing) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context context;
  auto queue = std::make_shared<ConsumerQueue>();
  auto wait_ready = [queue]() {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
        [queue](auto handler) { queue->park(make_ready_wait(std::move(handler))); },
        asio::use_awaitable);
  };
  const auto winner = run_on(context, [&]() -> asio::awaitable<std::size_t> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
    auto result = co_await (wait_ready() || timer.async_wait(asio::use_awaitable));
    co_return result.index();
  }());
  EXPECT_EQ(winner, 1U);  // the timer
  auto batch = batch_of(1);
  queue->push(batch);
  const auto item = queue->try_next();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(std::get<Delivery>(*item).body, "m1");
}

}  // namespace
}  // namespace tessaline_common::amqp

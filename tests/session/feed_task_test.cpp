#include "session/feed_task.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Spawns `body` as the feed task, joins it from another task and returns the handle.
template <class Body>
FeedTask spawn_and_join(Body body) {
  asio::io_context io;
  FeedTask task = FeedTask::spawn(io.get_executor(), std::move(body));
  bool joined = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await task.join();
        joined = true;
      },
      asio::detached);
  io.run_for(5s);
  EXPECT_TRUE(joined);
  return task;
}

asio::awaitable<void> pause(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(FeedTask, JoinWaitsForTheTaskAndKeepsItsError) {
  const FeedTask failed = spawn_and_join([]() -> asio::awaitable<Result<void>> {
    co_await pause(20ms);
    co_return Error::msg("queue busy").context("Failed to setup fanout consumer queue");
  });
  ASSERT_FALSE(failed.outcome());
  EXPECT_EQ(failed.outcome().error().chain(),
            (std::vector<std::string>{"Failed to setup fanout consumer queue", "queue busy"}));
}

TEST(FeedTask, SuccessLeavesNoError) {
  const FeedTask finished = spawn_and_join([]() -> asio::awaitable<Result<void>> {
    co_await pause(1ms);
    co_return Result<void>{};
  });
  EXPECT_TRUE(finished.outcome());
}

// A feed that throws ends like one that returns an error: joining sees the end, and the error
// (which the session turns into status 1 and the printed chain) says what happened.
TEST(FeedTask, AFaultIsAnErrorNotASuccess) {
  const FeedTask faulted = spawn_and_join([]() -> asio::awaitable<Result<void>> {
    co_await pause(1ms);
    throw std::runtime_error("decoder state lost");
  });
  ASSERT_FALSE(faulted.outcome());
  EXPECT_EQ(faulted.outcome().error().chain(),
            (std::vector<std::string>{"The feed failed unexpectedly", "decoder state lost"}));

  const FeedTask odd = spawn_and_join([]() -> asio::awaitable<Result<void>> {
    co_await pause(1ms);
    throw 42;
  });
  ASSERT_FALSE(odd.outcome());
  EXPECT_EQ(odd.outcome().error().chain(),
            (std::vector<std::string>{"The feed failed unexpectedly"}));
}

}  // namespace
}  // namespace orvane

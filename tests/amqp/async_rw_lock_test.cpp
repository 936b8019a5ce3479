#include "rabbitmq/async_rw_lock.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Many readers and writers on four threads: readers overlap each other, a writer overlaps nobody.
TEST(AsyncRwLock, WritersExcludeEveryoneReadersShare) {
  AsyncRwLock lock;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> max_readers{0};
  std::atomic<bool> overlap{false};
  asio::thread_pool pool(4);
  for (int i = 0; i < 40; ++i) {
    asio::co_spawn(
        pool,
        [&, i]() -> asio::awaitable<void> {
          if (i % 4 == 0) {
            auto guard = co_await lock.write();
            if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
            co_await pause(2ms);
            writers.fetch_sub(1);
          } else {
            auto guard = co_await lock.read();
            const int now = readers.fetch_add(1) + 1;
            if (writers.load() != 0) overlap = true;
            int seen = max_readers.load();
            while (now > seen && !max_readers.compare_exchange_weak(seen, now)) {
            }
            co_await pause(2ms);
            readers.fetch_sub(1);
          }
        },
        asio::detached);
  }
  pool.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_GT(max_readers.load(), 1);
  EXPECT_EQ(readers.load(), 0);
}

// A waiting writer holds back readers that come after it; they get the lock after the writer.
TEST(AsyncRwLock, GrantsInArrivalOrder) {
  AsyncRwLock lock;
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard guard(mutex);
    order.push_back(std::move(what));
  };
  asio::thread_pool pool(2);
  asio::co_spawn(
      pool,
      [&]() -> asio::awaitable<void> {
        auto first = co_await lock.read();
        note("reader 1");
        asio::co_spawn(
            co_await asio::this_coro::executor,
            [&]() -> asio::awaitable<void> {
              auto w = co_await lock.write();
              note("writer");
            },
            asio::detached);
        co_await pause(20ms);
        asio::co_spawn(
            co_await asio::this_coro::executor,
            [&]() -> asio::awaitable<void> {
              auto r = co_await lock.read();
              note("reader 2");
            },
            asio::detached);
        co_await pause(20ms);
        note("reader 1 leaves");
      },
      asio::detached);
  pool.join();
  EXPECT_EQ(order, (std::vector<std::string>{"reader 1", "reader 1 leaves", "writer", "reader 2"}));
}

}  // namespace
}  // namespace tessaline_common

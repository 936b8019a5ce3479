// The connection's owner thread and the short writes other threads may make beside it.
#include "amqp/connection.hpp"
#include "amqp/uri.hpp"
#include "broker.hpp"
#include "polling.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using orvane::test::Broker;
using orvane::test::run;

std::shared_ptr<amqp::Connection> open_connection() {
  const auto uri = amqp::parse_amqp_uri(Broker::get().url());
  if (!uri) throw std::runtime_error(std::string(uri.error().message()));
  auto connection = run(amqp::Connection::open(*uri));
  if (!connection) throw std::runtime_error(std::string(connection.error().message()));
  return *connection;
}

// A write asked while the owner runs a request waits for the owner; once the owner is back to
// waiting on the socket, the write runs at once on the caller's thread, on the live session.
TEST(Connection, AShortWriteRunsOnTheCallersThreadOnlyWhileTheOwnerWaits) {
  const auto connection = open_connection();

  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  connection->post([&started, released](amqp::Session&) {
    started.set_value();
    released.wait();
  });
  started.get_future().wait();
  bool ran_while_busy = false;
  EXPECT_FALSE(connection->run_if_idle([&](amqp::Session&) { ran_while_busy = true; }));
  EXPECT_FALSE(ran_while_busy);
  release.set_value();

  std::thread::id ran_on;
  bool session_open = false;
  // The owner finishes its turn first.
  const bool written = orvane::test::eventually(
      [&] {
        return connection->run_if_idle([&](amqp::Session& session) {
          ran_on = std::this_thread::get_id();
          session_open = session.is_open();
        });
      },
      std::chrono::seconds(2), std::chrono::milliseconds(10));
  ASSERT_TRUE(written);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(session_open);

  (void)run([](std::shared_ptr<amqp::Connection> closing) -> asio::awaitable<int> {
    co_await closing->close();
    co_return 0;
  }(connection));
  // After the owner has ended, requests go to the closed session's own road.
  EXPECT_FALSE(connection->run_if_idle([](amqp::Session&) {}));
}

}  // namespace
}  // namespace tessaline_common

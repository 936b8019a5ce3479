// The pool against the private broker: construction, hand-out, channels closed on drop, and
// healing after the broker closed the connection.
#include "rabbitmq/pool.hpp"
#include "amqp/connection.hpp"
#include "amqp/consumer.hpp"
#include "broker.hpp"
#include "fault_proxy.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "pool_fixture.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using orvane::test::Broker;
using orvane::test::connection_closes;
using orvane::test::eventually;
using orvane::test::LogCapture;
using orvane::test::next_item;
using orvane::test::run;
using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;

std::shared_ptr<RabbitMQPool> make_pool(std::size_t size = 1) {
  auto pool = run(RabbitMQPool::create({Broker::get().url(), size}));
  if (!pool) throw std::runtime_error(pool.error().display());
  return *pool;
}

// Closes the pool on a runtime of its own and returns once the close has returned.
void close_pool(const std::shared_ptr<RabbitMQPool>& pool) {
  (void)run([](std::shared_ptr<RabbitMQPool> closing) -> asio::awaitable<int> {
    co_await closing->close();
    co_return 0;
  }(pool));
}

// Waits until the broker lists exactly `count` client connections.
void expect_connections(std::size_t count) {
  (void)eventually([count] { return orvane::test::connection_channels().size() == count; },
                   std::chrono::seconds(2), std::chrono::milliseconds(100));
  EXPECT_EQ(orvane::test::connection_channels().size(), count);
}

// Waits until the broker counts these channels on the client connections (closing a dropped
// channel is sent without anyone waiting).
void expect_channels(const std::vector<int>& counts) {
  (void)eventually([&counts] { return orvane::test::connection_channels() == counts; },
                   std::chrono::seconds(1), std::chrono::milliseconds(50));
  EXPECT_EQ(orvane::test::connection_channels(), counts);
}

TEST(Pool, ConstructionLogsTheMaskedUrlAndOpensEverySlot) {
  LogCapture log;
  const auto pool = make_pool(3);
  const std::string shown = "amqp://guest:****@127.0.0.1:" + std::to_string(Broker::get().port);
  EXPECT_EQ(log.count(info, "Connecting to RabbitMQ: " + shown), 1) << log.dump();
  EXPECT_EQ(log.count(info, "Connected to RabbitMQ"), 1);
  for (const char* line : {"Created channel 0", "Created channel 1", "Created channel 2"}) {
    EXPECT_EQ(log.count(debug, line), 1) << line;
  }
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.logger, "tessaline_common::rabbitmq");
    EXPECT_EQ(line.message.find("guest:guest"), std::string::npos) << line.message;
  }
  EXPECT_EQ(orvane::test::connection_channels(), std::vector<int>{3});
}

TEST(Pool, RefusedCredentialsCarryTheBrokersReply) {
  const std::string url = "amqp://guest:wrong@127.0.0.1:" + std::to_string(Broker::get().port);
  const auto pool = run(RabbitMQPool::create({url, 1}));
  ASSERT_FALSE(pool);
  const std::string text(pool.error().message());
  EXPECT_TRUE(text.starts_with("Failed to connect: ")) << text;
  EXPECT_NE(text.find("ACCESS_REFUSED"), std::string::npos) << text;
  EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
  EXPECT_EQ(pool.error().reply_code(), 403);
}

// Every hand-out is a fresh channel, not the slot's probe, and dropping it closes it at the
// broker: without that a long-running process runs out of channel numbers.
TEST(Pool, HandedOutChannelsAreFreshAndClosedWhenDropped) {
  const auto pool = make_pool(1);
  run([&]() -> asio::awaitable<int> {
    auto first = co_await pool->get_channel();
    auto second = co_await pool->get_channel();
    EXPECT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_TRUE(first->is_connected());
    co_return 0;
  }());
  expect_channels({1});

  // Many operations in a row use no more than what they hold at once.
  run([&]() -> asio::awaitable<int> {
    for (int i = 0; i < 300; ++i) {
      auto channel = co_await pool->get_channel();
      EXPECT_TRUE(channel) << (channel ? "" : channel.error().display());
      if (!channel) break;
    }
    co_return 0;
  }());
}

// A broker refusal closes only the channel: the library answers the broker's channel.close, so
// the connection survives and the next channel works (even on a reused number). The refusal
// carries the broker's reply code, which the decisions on it read.
TEST(Pool, PassiveDeclareOfAMissingQueueLeavesTheConnectionUsable) {
  LogCapture log;
  const auto pool = make_pool(1);
  run([&]() -> asio::awaitable<int> {
    for (int round = 0; round < 3; ++round) {
      auto channel = co_await pool->get_channel();
      EXPECT_TRUE(channel);
      if (!channel) co_return 0;
      // Named arguments: g++ 12 destroys aggregates built inside a co_await twice.
      const amqp::QueueDeclareOptions passive{.passive = true};
      const amqp::FieldTable none;
      auto probe =
          co_await channel->declare_queue(orvane::test::unique_name("missing"), passive, none);
      EXPECT_FALSE(probe);
      if (!probe) {
        EXPECT_NE(probe.error().message().find("404 NOT_FOUND - no queue"), std::string::npos)
            << probe.error().message();
        EXPECT_EQ(probe.error().reply_code(), 404);
      }
      EXPECT_FALSE(channel->is_connected());
    }
    auto declared = co_await pool->declare_fanout_exchange("tessaline.alerts");
    EXPECT_TRUE(declared) << (declared ? "" : declared.error().display());
    co_return 0;
  }());
  EXPECT_TRUE(pool->connection_is_open());
  EXPECT_EQ(log.count(warn, "RabbitMQ connection is dead, attempting to reconnect..."), 0);
  // The refused channels were answered with close-ok: only the slot's channel remains.
  expect_channels({1});
}

TEST(Pool, ConcurrentCallersAfterABrokerCloseReconnectOnceAndReplaceTheSlotOnce) {
  const auto pool = make_pool(1);
  auto consumer_queue = orvane::test::unique_name("closed");
  // A consumer running when the broker closes the connection sees the broker's reason.
  auto consumer = run([&]() -> asio::awaitable<CommonResult<amqp::Consumer>> {
    auto channel = co_await pool->get_channel();
    if (!channel) co_return channel.error();
    const amqp::QueueDeclareOptions auto_delete{.auto_delete = true};
    const amqp::FieldTable none;
    (void)co_await channel->declare_queue(consumer_queue, auto_delete, none);
    co_return co_await pool->create_consumer(consumer_queue, "t", 1);
  }());
  ASSERT_TRUE(consumer) << consumer.error().display();

  LogCapture log;
  Broker::get().ctl({"close_all_connections", "test"});
  ASSERT_TRUE(connection_closes(*pool));

  const auto item = run(next_item(*consumer));
  ASSERT_TRUE(std::holds_alternative<amqp::ConsumerFailed>(item));
  const CommonError& failed = std::get<amqp::ConsumerFailed>(item).error;
  EXPECT_EQ(failed.message(), "connection closed by the broker: 320 CONNECTION_FORCED - test");
  EXPECT_EQ(failed.reply_code(), 320) << "the broker's code travels with the failure";

  run([&]() -> asio::awaitable<int> {
    using namespace asio::experimental::awaitable_operators;
    auto [a, b] = co_await (pool->get_channel() && pool->get_channel());
    EXPECT_TRUE(a) << (a ? "" : a.error().display());
    EXPECT_TRUE(b) << (b ? "" : b.error().display());
    if (a && b) {
      EXPECT_NE(a->id(), b->id());
    }
    co_return 0;
  }());
  EXPECT_EQ(log.count(warn, "RabbitMQ connection is dead, attempting to reconnect..."), 1)
      << log.dump();
  EXPECT_EQ(log.count(info, "Successfully reconnected to RabbitMQ!"), 1);
  EXPECT_EQ(log.count(warn, "Replaced closed channel in pool slot 0 with new channel"), 1);
  EXPECT_TRUE(pool->connection_is_open());
  consumer = CommonError::other("dropped");
  expect_connections(1);
}

// The broker asks for 2-second heartbeats and drops a connection that misses them for two
// intervals: an idle pool keeps its connection only if its owner keeps them going.
TEST(Pool, AnIdleConnectionIsKeptAliveByHeartbeats) {
  const auto pool = make_pool(1);
  LogCapture log;
  std::this_thread::sleep_for(std::chrono::seconds(7));
  EXPECT_TRUE(pool->connection_is_open());
  EXPECT_TRUE(run(pool->get_channel()));
  EXPECT_EQ(log.count(warn, "RabbitMQ connection is dead, attempting to reconnect..."), 0)
      << log.dump();
}

// The network gone rather than the broker's close: the reconnect fails, the failure stands inside
// the slot replacement's text, the closed slot channel stays, and the next call tries again.
TEST(Pool, ReconnectFailureIsReportedInsideTheSlotReplacementAndRetriedNextTime) {
  orvane::test::FaultProxy relay(Broker::get().port);
  const std::string url = "amqp://guest:guest@127.0.0.1:" + std::to_string(relay.port());
  const auto pool = run(RabbitMQPool::create({url, 1})).value();
  auto consumer_queue = orvane::test::unique_name("cut");
  auto consumer = run([&]() -> asio::awaitable<CommonResult<amqp::Consumer>> {
    auto channel = co_await pool->get_channel();
    if (!channel) co_return channel.error();
    const amqp::QueueDeclareOptions auto_delete{.auto_delete = true};
    const amqp::FieldTable none;
    (void)co_await channel->declare_queue(consumer_queue, auto_delete, none);
    co_return co_await pool->create_consumer(consumer_queue, "t", 1);
  }());
  ASSERT_TRUE(consumer) << consumer.error().display();

  relay.refuse();  // no new connection, then the one open now goes
  relay.cut();
  const auto item = run(next_item(*consumer));
  ASSERT_TRUE(std::holds_alternative<amqp::ConsumerFailed>(item));
  EXPECT_FALSE(pool->connection_is_open());

  LogCapture log;
  const std::string expected =
      "RabbitMQ error: Failed to create replacement channel for slot 0: RabbitMQ error: Failed to "
      "reconnect to RabbitMQ: could not connect to 127.0.0.1:" +
      std::to_string(relay.port()) + ": ";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto channel = run(pool->get_channel());
    ASSERT_FALSE(channel);
    EXPECT_TRUE(channel.error().display().starts_with(expected)) << channel.error().display();
    EXPECT_EQ(log.count(warn, "RabbitMQ connection is dead, attempting to reconnect..."), attempt);
  }
  EXPECT_EQ(log.count(info, "Successfully reconnected to RabbitMQ!"), 0);
}

// The nodes of a cluster, here relays in front of the one broker. A dead first node is skipped at
// once; the node the pool is on is named; nothing shows a password.
TEST(Pool, StartUpTakesTheFirstNodeOfAListThatAnswers) {
  LogCapture log;
  const std::string broker = "amqp://guest:guest@127.0.0.1:" + std::to_string(Broker::get().port);
  const auto pool = run(RabbitMQPool::create({"amqp://guest:guest@127.0.0.1:1," + broker, 1}));
  ASSERT_TRUE(pool) << pool.error().display();
  EXPECT_EQ((*pool)->connected_node(), "127.0.0.1:" + std::to_string(Broker::get().port));
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.message.find("guest:guest"), std::string::npos) << line.message;
    if (line.level != debug) lines.push_back(line.message);
  }
  ASSERT_EQ(lines.size(), 4U) << log.dump();
  EXPECT_EQ(lines[0], "Connecting to RabbitMQ: amqp://guest:****@127.0.0.1:1");
  EXPECT_TRUE(lines[1].starts_with("RabbitMQ node 127.0.0.1:1 failed: could not connect to "))
      << lines[1];
  EXPECT_EQ(lines[2], "Connecting to RabbitMQ: amqp://guest:****@127.0.0.1:" +
                          std::to_string(Broker::get().port));
  EXPECT_EQ(lines[3], "Connected to RabbitMQ");
  close_pool(*pool);
}

// A node that takes the connection and never answers holds the start for one attempt's time-out,
// not the client's (10 s to connect, then 12 s to log in).
TEST(Pool, ASilentNodeHoldsTheStartOnlyForTheAttemptTimeout) {
  orvane::test::FaultProxy silent(Broker::get().port);
  silent.stall();
  LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  const auto pool = run(RabbitMQPool::create(
      {"amqp://guest:guest@127.0.0.1:" + std::to_string(silent.port()) +
           ",amqp://guest:guest@127.0.0.1:" + std::to_string(Broker::get().port),
       1}));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(pool) << pool.error().display();
  EXPECT_EQ((*pool)->connected_node(), "127.0.0.1:" + std::to_string(Broker::get().port));
  EXPECT_LT(took, RabbitMQPool::NODE_ATTEMPT_TIMEOUT + std::chrono::seconds(3)) << log.dump();
  EXPECT_EQ(silent.accepted(), 1U);
  close_pool(*pool);
}

// A lost node is tried last: the reconnection goes to the next node of the list, says so, and the
// next loss goes on round the list.
TEST(Pool, AReconnectionMovesToTheNextNodeAndGoesRoundTheList) {
  orvane::test::FaultProxy first(Broker::get().port);
  orvane::test::FaultProxy second(Broker::get().port);
  const auto address = [](const orvane::test::FaultProxy& relay) {
    return "127.0.0.1:" + std::to_string(relay.port());
  };
  const auto pool = run(RabbitMQPool::create(
      {"amqp://guest:guest@" + address(first) + ",amqp://guest:guest@" + address(second), 1}));
  ASSERT_TRUE(pool) << pool.error().display();
  EXPECT_EQ((*pool)->connected_node(), address(first));

  const auto lose = [&](orvane::test::FaultProxy& relay) {
    relay.refuse();
    relay.cut();
    ASSERT_TRUE(connection_closes(**pool));
  };
  LogCapture log;
  lose(first);
  ASSERT_TRUE(run((*pool)->get_channel()));
  EXPECT_EQ((*pool)->connected_node(), address(second));
  EXPECT_EQ(log.count(info, "Moved to RabbitMQ node " + address(second)), 1) << log.dump();
  EXPECT_EQ(log.count(info, "Successfully reconnected to RabbitMQ!"), 1);
  EXPECT_EQ(log.count(info, "Connecting to RabbitMQ: amqp://guest:****@" + address(first)), 0)
      << "the lost node is tried last";

  first.resume();
  lose(second);
  ASSERT_TRUE(run((*pool)->get_channel()));
  EXPECT_EQ((*pool)->connected_node(), address(first));
  EXPECT_EQ(log.count(info, "Moved to RabbitMQ node " + address(first)), 1) << log.dump();
  close_pool(*pool);
}

// Closing is for good: the broker sees the connection go, and a later request fails at once
// instead of connecting again behind the closer's back.
TEST(Pool, CloseEndsTheConnectionForGoodAndLaterRequestsFailWithoutReconnecting) {
  const auto pool = make_pool(2);
  expect_connections(1);
  LogCapture log;
  close_pool(pool);
  EXPECT_TRUE(pool->is_closed());
  EXPECT_FALSE(pool->connection_is_open());
  expect_connections(0);

  const auto channel = run(pool->get_channel());
  ASSERT_FALSE(channel);
  EXPECT_NE(channel.error().display().find("pool is closed"), std::string::npos)
      << channel.error().display();
  close_pool(pool);  // a second close has nothing left to do
  EXPECT_EQ(log.count(warn, "RabbitMQ connection is dead, attempting to reconnect..."), 0)
      << log.dump();
  expect_connections(0);
}

// A request waiting for a broker that went silent would hold the connection's thread until the
// client gives up, two heartbeat intervals (4 s here) after it last heard anything. Closing
// cuts the socket after its grace of one second instead, and the request fails with the cut.
TEST(Pool, CloseCutsARequestBlockedOnASilentBroker) {
  orvane::test::FaultProxy proxy(Broker::get().port);
  const std::string url = "amqp://guest:guest@127.0.0.1:" + std::to_string(proxy.port());
  const auto pool = run(RabbitMQPool::create({url, 1})).value();
  asio::thread_pool runtime(2);
  const std::string exchange = orvane::test::unique_name("silent");

  proxy.stall();
  auto request = asio::co_spawn(runtime, pool->declare_fanout_exchange(exchange), asio::use_future);
  // Long enough for the request to reach the connection's thread and block there.
  ASSERT_EQ(request.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);

  const auto closing_at = std::chrono::steady_clock::now();
  auto closing = asio::co_spawn(runtime, pool->close(), asio::use_future);
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  const auto took = std::chrono::steady_clock::now() - closing_at;
  EXPECT_GE(took, amqp::Connection::CLOSE_GRACE);
  EXPECT_LT(took, std::chrono::milliseconds(2500));

  ASSERT_EQ(request.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  const auto declared = request.get();
  ASSERT_FALSE(declared);
  EXPECT_EQ(declared.error().display().find("heartbeat"), std::string::npos)
      << declared.error().display();
  EXPECT_FALSE(pool->connection_is_open());
  runtime.join();
}

}  // namespace
}  // namespace tessaline_common

// Queue selection and consumers against the private broker.
#include "amqp/consumer.hpp"
#include "broker.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "pool_fixture.hpp"
#include "rabbitmq/pool.hpp"
#include "rabbitmq/queue_plan.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using orvane::test::ALERTS_EXCHANGE;
using orvane::test::Broker;
using orvane::test::eventually;
using orvane::test::list_queues;
using orvane::test::LogCapture;
using orvane::test::next_item;
using orvane::test::run;
using orvane::test::unique_name;
using spdlog::level::debug;
using spdlog::level::info;

class Consumers : public orvane::test::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    if (HasFatalFailure()) return;
    base = unique_name("orvane");
  }

  CommonResult<std::string> setup(std::uint64_t message_ttl_ms = 5000) {
    return run(pool->setup_fanout_consumer_queue(ALERTS_EXCHANGE, base, 60000, message_ttl_ms, 10));
  }
  CommonResult<amqp::Consumer> consume(const std::string& queue, std::uint16_t prefetch) {
    return run(pool->create_consumer(queue, base, prefetch));
  }
  // Waits until the broker shows `unacked` messages in flight for `queue`; the callers check.
  void await_unacked(const std::string& queue, int unacked) {
    (void)eventually([&] { return list_queues(queue)[queue].messages_unacknowledged == unacked; },
                     std::chrono::milliseconds(1500), std::chrono::milliseconds(50));
  }

  std::string base;
};

TEST_F(Consumers, SelectionCreatesReusesAndMovesOnWhenTheQueueIsConsumed) {
  const std::string first = std::string(ALERTS_EXCHANGE) + "." + base;
  {
    LogCapture log;
    const auto chosen = setup();
    ASSERT_TRUE(chosen) << chosen.error().display();
    EXPECT_EQ(*chosen, first);
    EXPECT_EQ(log.count(info, "Created new queue '" + first + "' for consumer '" + base +
                                  "' (message TTL: 5000ms)"),
              1)
        << log.dump();
    EXPECT_EQ(log.count(info, "Bound queue " + first + " to exchange " + ALERTS_EXCHANGE), 1);
  }
  auto queues = list_queues(first);
  EXPECT_EQ(queues[first].arguments["x-message-ttl"], "long:5000");
  EXPECT_EQ(queues[first + ".dlq"].arguments["x-message-ttl"], "long:60000");
  {
    LogCapture log;  // left behind without consumers: reused
    ASSERT_EQ(setup().value(), first);
    EXPECT_EQ(log.count(info, "Found available queue '" + first +
                                  "' (exists, 0 consumers) - ensuring queue/DLQ config is current"),
              1)
        << log.dump();
  }
  auto consumer = consume(first, 1);
  ASSERT_TRUE(consumer) << consumer.error().display();
  LogCapture log;
  const auto second = setup(600000);  // outlives the look at the broker below
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(*second, first + "-1");
  EXPECT_EQ(log.count(debug, "Queue '" + first + "' has 1 active consumers, trying next"), 1)
      << log.dump();
  // The binding is real: one publication reaches both queues.
  Broker::get().client({"publish", ALERTS_EXCHANGE, "", "1"});
  EXPECT_EQ(list_queues(first + "-1")[first + "-1"].messages_ready, 1);
}

TEST_F(Consumers, SelectionFailsWhenEveryNameIsInUse) {
  std::vector<amqp::Consumer> holders;
  for (int i = 0; i < 10; ++i) {
    const auto queue = setup();
    ASSERT_TRUE(queue) << queue.error().display();
    auto consumer = consume(*queue, 1);
    ASSERT_TRUE(consumer) << consumer.error().display();
    holders.push_back(std::move(*consumer));
  }
  // The queue and its DLQ.
  EXPECT_EQ(list_queues(std::string(ALERTS_EXCHANGE) + "." + base + "-9").size(), 2U);
  const auto none = setup();
  ASSERT_FALSE(none);
  EXPECT_EQ(
      none.error().display(),
      "RabbitMQ error: Could not find available queue after 10 attempts (base: " + base + ")");
}

// A refusal other than NOT_FOUND ends the selection: here the first name is another
// connection's exclusive queue.
TEST_F(Consumers, SelectionStopsAtOtherRefusals) {
  auto other = run(RabbitMQPool::create({Broker::get().url(), 1})).value();
  const std::string first = std::string(ALERTS_EXCHANGE) + "." + base;
  auto channel = run(other->get_channel()).value();
  ASSERT_TRUE(run(channel.declare_queue(first, {.exclusive = true}, {})));
  const auto chosen = setup();
  ASSERT_FALSE(chosen);
  const std::string text(chosen.error().message());
  EXPECT_TRUE(text.starts_with("Failed to check queue '" + first +
                               "': channel closed by the broker: 405 RESOURCE_LOCKED"))
      << text;
  EXPECT_EQ(chosen.error().reply_code(), 405);
}

// Prefetch bounds what is in flight; ack releases the next message; a nack without requeue
// dead-letters; dropping the consumer returns what was not acknowledged.
TEST_F(Consumers, PrefetchAcknowledgementAndDropAsSeenAtTheBroker) {
  const std::string named = std::string(ALERTS_EXCHANGE) + "." + base;
  Broker::get().client({"delete-queue", named});  // left by an earlier run on this broker
  Broker::get().client({"delete-queue", named + ".dlq"});
  // A TTL longer than the test: each look at the broker takes most of a second.
  const std::string queue = setup(600000).value();
  Broker::get().client({"publish", "", queue, "5"});
  LogCapture log;
  auto consumer = consume(queue, 2);
  ASSERT_TRUE(consumer) << consumer.error().display();
  EXPECT_EQ(log.count(info, "Started consuming from queue: " + queue + " (prefetch: 2)"), 1);

  auto take = [&] {
    auto item = run(next_item(*consumer));
    EXPECT_TRUE(std::holds_alternative<amqp::Delivery>(item));
    return std::get<amqp::Delivery>(std::move(item));
  };
  const amqp::Delivery first = take();
  const amqp::Delivery second = take();
  EXPECT_EQ(first.body, "m0");
  EXPECT_EQ(second.body, "m1");
  await_unacked(queue, 2);
  auto counts = list_queues(queue)[queue];
  EXPECT_EQ(counts.messages_unacknowledged, 2);
  EXPECT_EQ(counts.messages_ready, 3);
  EXPECT_FALSE(consumer->try_next().has_value());  // the broker holds the rest back

  ASSERT_TRUE(first.ack());
  const amqp::Delivery third = take();
  EXPECT_EQ(third.body, "m2");
  ASSERT_TRUE(second.nack(false));
  const amqp::Delivery fourth = take();
  EXPECT_EQ(fourth.body, "m3");
  await_unacked(queue, 2);
  counts = list_queues(queue)[queue];
  EXPECT_EQ(counts.messages_unacknowledged, 2);
  EXPECT_EQ(counts.messages_ready, 1);
  EXPECT_EQ(list_queues(queue + ".dlq")[queue + ".dlq"].messages_ready, 1);

  consumer = CommonError::other("dropped");
  await_unacked(queue, 0);
  counts = list_queues(queue)[queue];
  EXPECT_EQ(counts.consumers, 0);
  EXPECT_EQ(counts.messages_ready, 3);
  EXPECT_FALSE(third.ack());  // its channel is closed
}

// A batch settled in one request: each settlement reaches the broker for its own tag, in order;
// what is left unsettled stays with the consumer.
TEST_F(Consumers, ABatchIsSettledInOneRequestEachDeliveryByItsOwnTag) {
  const std::string named = std::string(ALERTS_EXCHANGE) + "." + base;
  Broker::get().client({"delete-queue", named});  // left by an earlier run on this broker
  Broker::get().client({"delete-queue", named + ".dlq"});
  const std::string queue = setup(600000).value();
  Broker::get().client({"publish", "", queue, "6"});
  auto consumer = consume(queue, 6);
  ASSERT_TRUE(consumer) << consumer.error().display();

  std::vector<amqp::Delivery> taken;
  for (int i = 0; i < 50 && taken.size() < 6; ++i) {
    auto item = run(next_item(*consumer));  // waits for the first of a batch
    ASSERT_TRUE(std::holds_alternative<amqp::Delivery>(item));
    taken.push_back(std::get<amqp::Delivery>(std::move(item)));
    consumer->take_deliveries(taken, 6 - taken.size());
  }
  ASSERT_EQ(taken.size(), 6U);
  EXPECT_EQ(taken.front().body, "m0");
  std::vector<amqp::Settlement> settlements = {
      {taken[0].delivery_tag, true, false},  {taken[1].delivery_tag, true, false},
      {taken[2].delivery_tag, false, true},  {taken[3].delivery_tag, true, false},
      {taken[4].delivery_tag, false, false},
  };
  ASSERT_TRUE(taken.front().acknowledger->settle(settlements));
  EXPECT_TRUE(settlements.empty());

  // The one requeued comes back; the one rejected without requeue is dead-lettered.
  auto again = run(next_item(*consumer));
  ASSERT_TRUE(std::holds_alternative<amqp::Delivery>(again));
  EXPECT_EQ(std::get<amqp::Delivery>(again).body, "m2");
  EXPECT_TRUE(std::get<amqp::Delivery>(again).redelivered);
  await_unacked(queue, 2);
  const auto counts = list_queues(queue)[queue];
  EXPECT_EQ(counts.messages_unacknowledged, 2);  // m5 and m2 again
  EXPECT_EQ(counts.messages_ready, 0);
  EXPECT_EQ(list_queues(queue + ".dlq")[queue + ".dlq"].messages_ready, 1);
}

// The broker closes a consumer's channel (a tag acknowledged twice): the stream fails with the
// broker's reply, the library answers the close, and the connection goes on serving channels.
TEST_F(Consumers, ABrokerClosedChannelFailsTheStreamButNotTheConnection) {
  const std::string queue = setup(600000).value();
  Broker::get().client({"publish", "", queue, "1"});
  auto consumer = consume(queue, 1);
  ASSERT_TRUE(consumer) << consumer.error().display();
  auto item = run(next_item(*consumer));
  ASSERT_TRUE(std::holds_alternative<amqp::Delivery>(item));
  const auto& delivery = std::get<amqp::Delivery>(item);
  ASSERT_TRUE(delivery.ack());
  ASSERT_TRUE(delivery.ack());  // sent without waiting; the broker refuses it
  const auto failed = run(next_item(*consumer));
  ASSERT_TRUE(std::holds_alternative<amqp::ConsumerFailed>(failed));
  const CommonError& error = std::get<amqp::ConsumerFailed>(failed).error;
  EXPECT_TRUE(error.message().starts_with(
      "channel closed by the broker: 406 PRECONDITION_FAILED - unknown delivery tag"))
      << error.message();
  EXPECT_EQ(error.reply_code(), 406);
  EXPECT_FALSE(delivery.ack());
  // Only the pool's slot channel is left: the closed one was answered with close-ok.
  EXPECT_EQ(orvane::test::connection_channels(), std::vector<int>{1});

  LogCapture log;
  const auto again = consume(queue, 1);
  EXPECT_TRUE(again) << again.error().display();
  EXPECT_TRUE(pool->connection_is_open());
  EXPECT_EQ(
      log.count(spdlog::level::warn, "RabbitMQ connection is dead, attempting to reconnect..."), 0)
      << log.dump();
}

// The reply code outlives the wrap: the feed declares a gone queue again on it.
TEST_F(Consumers, ConsumingAMissingQueueFailsWithTheBrokersReasonAndReplyCode) {
  const std::string queue = unique_name("absent");
  const auto consumer = consume(queue, 10);
  ASSERT_FALSE(consumer);
  EXPECT_EQ(consumer.error().display(),
            "RabbitMQ error: Failed to start consuming: channel closed by the broker: 404 "
            "NOT_FOUND - no queue '" +
                queue + "' in vhost '/'");
  EXPECT_EQ(consumer.error().reply_code(), 404);
  EXPECT_TRUE(is_not_found(consumer.error()));
}

// Deleting the queue under a consumer ends its stream.
TEST_F(Consumers, StreamEndsWhenTheBrokerCancelsTheConsumer) {
  const std::string queue = setup().value();
  auto consumer = consume(queue, 10);
  ASSERT_TRUE(consumer);
  Broker::get().client({"delete-queue", queue});
  const auto item = run(next_item(*consumer));
  EXPECT_TRUE(std::holds_alternative<amqp::ConsumerEnded>(item));
  EXPECT_TRUE(std::holds_alternative<amqp::ConsumerEnded>(run(next_item(*consumer))));
}

}  // namespace
}  // namespace tessaline_common

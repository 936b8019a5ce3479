// The RabbitMQ alert feed against the private broker: queue preparation, deliveries decoded,
// acknowledged or dead-lettered, the broker going away and coming back, shutdown.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "feed_run.hpp"
#include "generator/alert_generator.hpp"
#include "generator/malformed_body.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "rabbitmq_feed/consumer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace test;  // FeedRun and its event kinds, the broker
using spdlog::level::err;
using spdlog::level::info;

class AlertFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = unique_name("t");
    queue_ = std::string(ALERTS_EXCHANGE) + ".orvane-" + name_;
  }

  AlertConsumer consumer(QueueType type = QueueType::classic) {
    auto created =
        run(AlertConsumer::create(Broker::get().url(), ALERTS_EXCHANGE, name_, 10, type));
    EXPECT_TRUE(created) << (created ? std::string() : created.error().report());
    return std::move(*created);
  }

  // A generated evaluated alert, published to the exchange; its symbol.
  std::string publish_alert() {
    const auto body = generator_.next_evaluated_alert(std::chrono::system_clock::now());
    publish(body.dump());
    return body.at("symbol").get<std::string>();
  }
  // Through a client of its own that keeps its heartbeats going: a test's publisher that lost
  // its connection on a loaded machine would fail the test, not the feed.
  void publish(std::string body) { publish_all({std::move(body)}); }
  void publish_all(const std::vector<std::string>& bodies) {
    AlertPublisher publisher;
    ASSERT_EQ(publisher.publish(bodies), bodies.size()) << publisher.error();
  }

  // The symbol of the evaluated alert an event carries, or a text that no symbol matches.
  static std::string symbol_of(const std::optional<ConsumerEvent>& event) {
    if (!event || !std::holds_alternative<EvaluatedAlertHandle>(*event)) return "(no alert)";
    return std::get<EvaluatedAlertHandle>(*event)->symbol;
  }

  std::string name_;
  std::string queue_;
  sim::AlertGenerator generator_{42};
};

TEST_F(AlertFeed, FirstStartPreparesTheQueueAndHandsOverAlerts) {
  LogCapture log;
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected) << log.dump();
  const std::vector<std::string> expected = {
      "Consuming from queue: " + queue_,
      "Started periodic binding maintenance task (every 5 minutes)",
      "Started consuming from queue: " + queue_ + " (prefetch: 10)",
      "Connected to RabbitMQ, consuming from " + queue_,
  };
  // The last line is written just after the event is sent, so it may still be on its way.
  std::vector<std::string> seen;
  eventually([&] {
    seen.clear();
    for (const auto& line : log.lines()) {
      if (std::find(expected.begin(), expected.end(), line.message) != expected.end()) {
        seen.push_back(line.message);
      }
    }
    return seen.size() >= expected.size();
  });
  EXPECT_EQ(seen, expected) << log.dump();

  auto queues = list_queues(queue_);
  ASSERT_EQ(queues.size(), 2U);
  EXPECT_EQ(queues[queue_].arguments["x-message-ttl"], "long:5000");
  EXPECT_EQ(queues[queue_].arguments["x-dead-letter-routing-key"],
            "longstr:\"" + queue_ + ".dlq\"");
  EXPECT_EQ(queues[queue_ + ".dlq"].arguments["x-message-ttl"], "long:60000");
  EXPECT_EQ(queues[queue_].consumers, 1);

  const std::string symbol = publish_alert();
  EXPECT_EQ(symbol_of(feed.next_event()), symbol);
  EXPECT_TRUE(feed.shut_down());
}

// A body that is no evaluated alert is logged, dead-lettered and never shown; the next good one is.
TEST_F(AlertFeed, AnUnreadableBodyIsDeadLetteredAndTheNextOneShown) {
  LogCapture log;
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  sim::MalformedBodyMaker spoiler(7);
  publish(spoiler.make(generator_, sim::BodyFault::missing_field, std::chrono::system_clock::now())
              .body);
  const std::string good = publish_alert();
  EXPECT_EQ(symbol_of(feed.next_event()), good) << "the spoiled body reached the main loop";
  int parse_errors = 0;
  for (const auto& line : log.lines()) {
    if (line.level == err && line.message.starts_with("Failed to parse evaluated alert: ")) {
      ++parse_errors;
    }
  }
  EXPECT_EQ(parse_errors, 1) << log.dump();
  EXPECT_TRUE(eventually([&] { return list_queues(queue_)[queue_ + ".dlq"].messages_ready == 1; }));
  EXPECT_TRUE(feed.shut_down());
}

// With queue_type quorum the feed's queues are replicated and durable, and dead-lettering works as
// with classic ones: a body that is no evaluated alert (rejected) and an alert left unread past
// its lifetime (expired) both end in the DLQ.
TEST_F(AlertFeed, AQuorumQueueDeadLettersRejectedAndExpiredAlerts) {
  {
    FeedRun feed(consumer(QueueType::quorum));
    ASSERT_EQ(feed.next_kind(), connected);
    auto queues = list_queues(queue_);
    for (const std::string& name : {queue_, queue_ + ".dlq"}) {
      EXPECT_EQ(queues[name].type, "quorum") << name;
      EXPECT_TRUE(queues[name].durable) << name;
    }
    EXPECT_EQ(queues[queue_].arguments["x-message-ttl"], "long:5000");
    sim::MalformedBodyMaker spoiler(7);
    publish(
        spoiler.make(generator_, sim::BodyFault::missing_field, std::chrono::system_clock::now())
            .body);
    const std::string good = publish_alert();
    EXPECT_EQ(symbol_of(feed.next_event()), good);
    EXPECT_TRUE(
        eventually([&] { return list_queues(queue_)[queue_ + ".dlq"].messages_ready == 1; }));
    EXPECT_TRUE(feed.shut_down());
  }
  // Nobody consumes now: the queue keeps the alert for its 5 s, then dead-letters it. (The
  // broker's counts of a quorum queue lag by seconds, so only the end is looked at.)
  publish_alert();
  EXPECT_TRUE(eventually(
      [&] {
        auto queues = list_queues(queue_);
        return queues[queue_].messages_ready == 0 && queues[queue_ + ".dlq"].messages_ready == 2;
      },
      20s))
      << list_queues(queue_)[queue_ + ".dlq"].messages_ready;
  delete_queues(queue_);
}

// Every good delivery is acknowledged, with at most the prefetch count in flight.
TEST_F(AlertFeed, ABurstIsAcknowledgedWholeUnderThePrefetchWindow) {
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  const auto consumers =
      nlohmann::json::parse(Broker::get().ctl({"list_consumers", "--quiet", "--formatter", "json",
                                               "queue_name", "prefetch_count", "ack_required"}));
  const auto ours = std::find_if(consumers.begin(), consumers.end(),
                                 [&](const auto& c) { return c.at("queue_name") == queue_; });
  ASSERT_NE(ours, consumers.end()) << consumers.dump();
  EXPECT_EQ(ours->at("prefetch_count"), 10) << consumers.dump();
  EXPECT_EQ(ours->at("ack_required"), true) << consumers.dump();

  constexpr int COUNT = 1000;
  std::vector<std::string> sent;
  std::vector<std::string> bodies;
  for (int i = 0; i < COUNT; ++i) {
    const auto body = generator_.next_evaluated_alert(std::chrono::system_clock::now());
    sent.push_back(body.at("symbol").get<std::string>());
    bodies.push_back(body.dump());
  }
  publish_all(bodies);
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_EQ(symbol_of(feed.next_event()), sent[static_cast<std::size_t>(i)]) << "alert " << i;
  }
  EXPECT_TRUE(eventually([&] {
    const auto q = list_queues(queue_)[queue_];
    return q.messages_ready == 0 && q.messages_unacknowledged == 0;
  })) << "every delivery acknowledged";
  EXPECT_TRUE(feed.shut_down());
}

// The broker closing the connection: the error and the disconnection are reported, and the feed is
// back after the reconnect delay.
TEST_F(AlertFeed, AClosedConnectionIsReportedAndRepairedAfterTheDelay) {
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  Broker::get().ctl({"close_all_connections", "test"});
  const auto closed_at = std::chrono::steady_clock::now();
  auto error = feed.next_event();
  ASSERT_TRUE(error && std::holds_alternative<ErrorEvent>(*error));
  EXPECT_NE(std::get<ErrorEvent>(*error).text.find("CONNECTION_FORCED"), std::string::npos)
      << std::get<ErrorEvent>(*error).text;
  EXPECT_EQ(feed.next_kind(), disconnected);
  // The publisher's connection was closed too; its pool reconnects on the next channel.
  ASSERT_EQ(feed.next_kind(15s), connected);
  EXPECT_GE(std::chrono::steady_clock::now() - closed_at, 4500ms);
  const std::string symbol = publish_alert();
  EXPECT_EQ(symbol_of(feed.next_event()), symbol);
  EXPECT_TRUE(feed.shut_down());
}

// After a restart the broker has lost the queue (it is not durable): it is declared and bound
// again, and alerts flow.
TEST_F(AlertFeed, AfterABrokerRestartTheQueueIsDeclaredAgainAndAlertsFlow) {
  LogCapture log;
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  Broker::get().ctl({"stop_app"});
  Broker::get().ctl({"start_app"});
  // Every failed attempt is an error event 5 s after the last; a busy machine restarts the node
  // slowly, so the wait is for a time, not for a number of attempts.
  std::optional<std::size_t> kind;
  ASSERT_TRUE(eventually(
      [&] {
        kind = feed.next_kind(20s);
        return kind == connected;
      },
      120s))
      << log.dump();
  EXPECT_EQ(list_queues(queue_).size(), 2U);
  const std::string symbol = publish_alert();
  EXPECT_EQ(symbol_of(feed.next_event()), symbol) << log.dump();
  EXPECT_TRUE(feed.shut_down());
}

// Two terminals of the same name: the second takes the "-1" queue and both see every alert.
TEST_F(AlertFeed, ASecondTerminalGetsItsOwnQueueAndEveryAlert) {
  LogCapture log;
  FeedRun first(consumer());
  ASSERT_EQ(first.next_kind(), connected);
  FeedRun second(consumer());
  ASSERT_EQ(second.next_kind(), connected);
  EXPECT_EQ(log.count(info, "Consuming from queue: " + queue_ + "-1"), 1) << log.dump();
  const std::string symbol = publish_alert();
  EXPECT_EQ(symbol_of(first.next_event()), symbol);
  EXPECT_EQ(symbol_of(second.next_event()), symbol);
  EXPECT_TRUE(first.shut_down());
  EXPECT_TRUE(second.shut_down());
}

// What the feed had not acknowledged when the signal came goes back to the queue: nothing is lost.
TEST_F(AlertFeed, ShutdownLeavesWhatWasNotHandedOverInTheQueue) {
  auto feed = std::make_unique<FeedRun>(consumer());
  ASSERT_EQ(feed->next_kind(), connected);
  constexpr int COUNT = 300;
  for (int i = 0; i < COUNT; ++i) publish_alert();
  auto first = feed->next_event();
  ASSERT_TRUE(first && std::holds_alternative<EvaluatedAlertHandle>(*first));
  ASSERT_TRUE(feed->shut_down());
  int handed_over = 1;
  while (feed->next_event(1s)) ++handed_over;  // what was sent before the shutdown
  feed.reset();
  EXPECT_TRUE(eventually([&] {
    const auto q = list_queues(queue_)[queue_];
    return q.messages_unacknowledged == 0 && q.messages_ready + handed_over == COUNT;
  })) << handed_over
      << " handed over";
}

// Raised during the wait before a new attempt, the signal ends the feed at once.
TEST_F(AlertFeed, ShutdownDuringTheReconnectWaitEndsAtOnce) {
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  Broker::get().ctl({"close_all_connections", "test"});
  ASSERT_EQ(feed.next_kind(), error);
  ASSERT_EQ(feed.next_kind(), disconnected);
  const auto raised = std::chrono::steady_clock::now();
  EXPECT_TRUE(feed.shut_down());
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 1s);
}

// The feed closes its connection as it ends, before the runtime it ran on can go: the broker sees
// it leave while the feed's runtime is still up.
TEST_F(AlertFeed, ShutdownClosesTheFeedsConnection) {
  const std::size_t before = connection_channels().size();
  FeedRun feed(consumer());
  ASSERT_EQ(feed.next_kind(), connected);
  ASSERT_TRUE(eventually([&] { return connection_channels().size() == before + 1; }));
  ASSERT_TRUE(feed.shut_down());
  EXPECT_TRUE(eventually([&] { return connection_channels().size() == before; }))
      << connection_channels().size() << " connections, " << before << " before the feed";
}

}  // namespace
}  // namespace orvane

// The RabbitMQ feed on a history stream, against the private broker: the stream declared when
// missing and bound, its history from --since ahead of the live alerts with none missing and
// none twice, a second terminal on the same stream, an unreadable body skipped, and a closed
// connection resumed at the next offset.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "feed_run.hpp"
#include "generator/alert_generator.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "rabbitmq_feed/consumer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;

UtcTime now() {
  return std::chrono::time_point_cast<Nanoseconds>(std::chrono::system_clock::now());
}

class HistoryStreamFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = unique_name("h");
    stream_ = std::string(ALERTS_EXCHANGE) + ".history-" + name_;
  }
  void TearDown() override { delete_queues(stream_); }

  AlertConsumer consumer(std::optional<UtcTime> since) {
    auto created = run(AlertConsumer::create(Broker::get().url(), ALERTS_EXCHANGE, name_, 10));
    EXPECT_TRUE(created) << (created ? std::string() : created.error().report());
    created->set_history_stream(HistoryStream{stream_, "1D", since, now()});
    return std::move(*created);
  }

  // Generated alerts stamped `at`, published in order; their symbols.
  std::vector<std::string> publish(std::size_t count) {
    std::vector<std::string> bodies, symbols;
    for (std::size_t i = 0; i < count; ++i) {
      auto body = generator_.next_evaluated_alert(std::chrono::system_clock::now());
      body["symbol"] = "S" + std::to_string(++published_);
      symbols.push_back(body["symbol"]);
      bodies.push_back(body.dump());
    }
    AlertPublisher publisher;
    EXPECT_EQ(publisher.publish(bodies), bodies.size()) << publisher.error();
    return symbols;
  }

  // The symbols of the next `count` alerts, each "history:" or "live:" before it.
  static std::vector<std::string> next_alerts(FeedRun& feed, std::size_t count) {
    std::vector<std::string> seen;
    while (seen.size() < count) {
      auto event = feed.next_event(20s);
      if (!event) break;
      if (auto* live = std::get_if<EvaluatedAlertHandle>(&*event)) {
        seen.push_back("live:" + (*live)->symbol);
      } else if (auto* old = std::get_if<HistoricalAlert>(&*event)) {
        seen.push_back("history:" + old->alert->symbol);
      }
    }
    return seen;
  }

  static std::vector<std::string> marked(const std::string& mark,
                                         const std::vector<std::string>& symbols) {
    std::vector<std::string> out;
    for (const std::string& symbol : symbols) out.push_back(mark + symbol);
    return out;
  }

  std::string name_;
  std::string stream_;
  sim::AlertGenerator generator_{7};
  int published_ = 0;
};

TEST_F(HistoryStreamFeed, AMissingStreamIsDeclaredBoundAndReadLive) {
  LogCapture log;
  FeedRun feed(consumer(std::nullopt));
  ASSERT_EQ(feed.next_kind(), connected) << log.dump();
  const auto queues = list_queues(stream_);
  ASSERT_EQ(queues.size(), 1U);
  const QueueInfo& stream = queues.at(stream_);
  EXPECT_EQ(stream.type, "stream");
  EXPECT_TRUE(stream.durable);
  EXPECT_EQ(stream.arguments.at("x-max-age"), "longstr:\"1D\"");
  EXPECT_EQ(log.count(spdlog::level::info, "Declared stream '" + stream_ + "' (max age 1D)"), 1)
      << log.dump();
  const auto symbols = publish(3);
  EXPECT_EQ(next_alerts(feed, 3), marked("live:", symbols));
  EXPECT_TRUE(feed.shut_down());
}

// What came before the run arrives first, as history, from --since; then the live alerts, with no
// gap and nothing twice. A second terminal on the same stream sees the same.
TEST_F(HistoryStreamFeed, HistoryFromSinceThenLiveWithNoGapAndNoDuplicate) {
  std::vector<std::string> before;
  const UtcTime start = now() - 2s;
  {
    FeedRun first(consumer(std::nullopt));
    ASSERT_EQ(first.next_kind(), connected);
    before = publish(20);
    EXPECT_EQ(next_alerts(first, 20).size(), 20U);
    EXPECT_TRUE(first.shut_down());
  }
  std::this_thread::sleep_for(1100ms);  // the next run starts after every one of them
  FeedRun late(consumer(start));
  FeedRun other(consumer(start));
  ASSERT_EQ(late.next_kind(), connected);
  ASSERT_EQ(other.next_kind(), connected);
  EXPECT_EQ(next_alerts(late, 20), marked("history:", before));
  EXPECT_EQ(next_alerts(other, 20), marked("history:", before));
  const auto after = publish(10);
  EXPECT_EQ(next_alerts(late, 10), marked("live:", after));
  EXPECT_EQ(next_alerts(other, 10), marked("live:", after));
  EXPECT_FALSE(late.next_event(2s).has_value()) << "nothing more, nothing twice";
  EXPECT_TRUE(late.shut_down());
  EXPECT_TRUE(other.shut_down());
}

// A stream has no dead-lettering: an unreadable body is logged, acknowledged and passed over.
TEST_F(HistoryStreamFeed, AnUnreadableBodyIsSkipped) {
  LogCapture log;
  FeedRun feed(consumer(std::nullopt));
  ASSERT_EQ(feed.next_kind(), connected);
  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish({"{not an alert"}), 1U) << publisher.error();
  const auto symbols = publish(1);
  EXPECT_EQ(next_alerts(feed, 1), marked("live:", symbols));
  EXPECT_TRUE(eventually([&] {
    std::size_t skipped = 0;
    for (const LogLine& line : log.lines()) {
      skipped += line.level == spdlog::level::err &&
                 line.message.starts_with("Failed to parse evaluated alert, skipped: ");
    }
    return skipped == 1;
  })) << log.dump();
  EXPECT_TRUE(feed.shut_down());
}

// The connection closed under a flow of alerts: the consumer started again goes on after the
// last alert taken.
TEST_F(HistoryStreamFeed, AClosedConnectionResumesAfterTheLastAlertTaken) {
  FeedRun feed(consumer(std::nullopt));
  ASSERT_EQ(feed.next_kind(), connected);
  const auto first = publish(5);
  EXPECT_EQ(next_alerts(feed, 5), marked("live:", first));
  Broker::get().ctl({"close_all_connections", "test"});
  std::optional<std::size_t> kind;
  ASSERT_TRUE(eventually([&] {
    kind = feed.next_kind(20s);
    return kind == connected;
  }, 60s));
  const auto second = publish(5);
  EXPECT_EQ(next_alerts(feed, 5), marked("live:", second));
  EXPECT_FALSE(feed.next_event(2s).has_value()) << "nothing twice";
  EXPECT_TRUE(feed.shut_down());
}

}  // namespace
}  // namespace orvane

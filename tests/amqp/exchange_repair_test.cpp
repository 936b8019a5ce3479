// The alerts exchange deleted at the broker under a running feed: the binding maintenance
// declares it again and binds the queue, and alerts flow again. The program cannot shorten the
// maintenance period, so this runs the feed itself with a period of half a second.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "feed_run.hpp"
#include "log_capture.hpp"
#include "rabbitmq/consumer.hpp"
#include "reliability_record.hpp"
#include "terminal_run.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;
using spdlog::level::info;

TEST(AmqpExchangeFault, ADeletedExchangeIsRepairedByTheMaintenanceAndAlertsFlowAgain) {
  const std::string name = unique_name("t");
  const std::string queue = std::string(ALERTS_EXCHANGE) + ".orvane-" + name;
  auto made = run(AlertConsumer::create(Broker::get().url(), ALERTS_EXCHANGE, name, 10));
  ASSERT_TRUE(made) << made.error().report();
  made->set_binding_check_period(500ms);
  // The capture replaces the default logger, so it comes before the feed's threads log through it.
  LogCapture log;
  FeedRun feed(std::move(*made));
  ASSERT_EQ(feed.next_kind(), connected);
  PacedPublisher publisher(50ms, 21);
  ASSERT_EQ(feed.next_kind(), evaluated) << "alerts do not flow to begin with";

  // Only what is logged from the deletion on is the repair's.
  const std::size_t before_deletion = log.lines().size();
  Broker::get().client({"delete-exchange", ALERTS_EXCHANGE});
  const auto deleted_at = Clock::now();
  const std::string repaired =
      "Re-established binding: queue " + queue + " -> exchange " + ALERTS_EXCHANGE;
  // Alerts already queued may still arrive; the first one that comes after the repair counts.
  std::optional<double> recovery;
  while (!recovery && Clock::now() - deleted_at < 20s) {
    const bool was_repaired = log.count(info, repaired) == 1;
    const auto kind = feed.next_kind(1s);
    if (kind == evaluated && was_repaired) {
      recovery = std::chrono::duration<double>(Clock::now() - deleted_at).count();
    }
    ASSERT_NE(kind, disconnected) << "the feed lost its connection" << log.dump();
  }
  ASSERT_TRUE(recovery) << log.dump();
  publisher.stop();

  std::vector<std::string> repair_lines;
  const auto lines = log.lines();
  for (std::size_t i = before_deletion; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if (line.level == info && (line.message.starts_with("Exchange ") ||
                               line.message.starts_with("Declared fanout exchange: ") ||
                               line.message.starts_with("Re-established binding: "))) {
      repair_lines.push_back(line.message);
    }
  }
  const std::vector<std::string> expected = {
      "Exchange " + std::string(ALERTS_EXCHANGE) + " not found while binding queue " + queue +
          ", re-creating exchange",
      "Declared fanout exchange: " + std::string(ALERTS_EXCHANGE),
      repaired,
  };
  EXPECT_EQ(repair_lines, expected) << log.dump();
  EXPECT_EQ(Broker::get().client({"exchange-exists", ALERTS_EXCHANGE}), "yes\n");
  record_reliability({"RabbitMQ", "alerts exchange deleted at the broker",
                      "binding maintenance re-declares the exchange and binds the queue again; "
                      "alerts published meanwhile are unroutable",
                      recovery, std::nullopt, 0});
  EXPECT_TRUE(feed.shut_down());
}

}  // namespace
}  // namespace orvane

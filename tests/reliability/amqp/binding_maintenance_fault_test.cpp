// Faults met by the binding maintenance of a running feed: the alerts exchange deleted at the
// broker, and a quit while a check waits on a silent broker. The program cannot shorten the
// maintenance period, so these run the feed itself with a short period.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "fault_proxy.hpp"
#include "feed_run.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "rabbitmq/pool.hpp"
#include "rabbitmq_feed/consumer.hpp"
#include "reliability_record.hpp"
#include "terminal_run.hpp"

#include <fmt/format.h>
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
      recovery = seconds_since(deleted_at);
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

// Quit while a binding check waits on a broker gone silent: the check is cut after the close's
// one-second grace rather than left to complete, later, into a runtime that is gone, and the
// connection is closed before the feed ends.
TEST(AmqpMaintenanceFault, QuitDuringABindingCheckOnASilentBrokerEndsPromptly) {
  FaultProxy proxy(Broker::get().port);
  const std::string url = "amqp://guest:guest@127.0.0.1:" + std::to_string(proxy.port());
  const std::string name = unique_name("t");
  const std::string queue = std::string(ALERTS_EXCHANGE) + ".orvane-" + name;
  auto made = run(AlertConsumer::create(url, ALERTS_EXCHANGE, name, 10));
  ASSERT_TRUE(made) << made.error().report();
  made->set_binding_check_period(200ms);
  const auto pool = made->pool();
  LogCapture log;
  FeedRun feed(std::move(*made));
  ASSERT_EQ(feed.next_kind(), connected);
  // Checks pass while the broker answers.
  const std::string verified =
      "Verified binding: queue " + queue + " -> exchange " + std::string(ALERTS_EXCHANGE);
  ASSERT_TRUE(eventually([&] { return log.count(spdlog::level::debug, verified) >= 2; }, 10s, 50ms))
      << log.dump();

  proxy.stall();
  // The next check has started: its request waits in the proxy for the broker.
  ASSERT_TRUE(eventually([&] { return proxy.held() > 0; })) << log.dump();
  const auto raised = Clock::now();
  ASSERT_TRUE(feed.shut_down());
  const double took = seconds_since(raised);
  EXPECT_LT(took, 2.5);
  EXPECT_TRUE(pool->is_closed());
  EXPECT_FALSE(pool->connection_is_open());
  record_reliability(
      {"RabbitMQ", "quit during a binding check on a silent broker",
       fmt::format("the check is cut after the 1 s grace; ends in {:.1f} s, connection closed",
                   took),
       std::nullopt, std::nullopt, 0});
}

}  // namespace
}  // namespace orvane

// orvane on the RabbitMQ feed under load, in a real terminal: a burst of alerts published while
// it consumes, and a flood of unreadable bodies with good alerts among them. Nothing may be lost
// on the way: every alert that passes the tier filter is drawn, every unreadable body logged once
// and dead-lettered, nothing left unacknowledged; and memory flat through a burst longer than the
// list.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "generator/alert_generator.hpp"
#include "generator/malformed_body.hpp"
#include "orvane_log.hpp"
#include "polling.hpp"
#include "process_memory.hpp"
#include "reliability_record.hpp"
#include "terminal_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

const std::string CONNECTED = "Connected to RabbitMQ, consuming from " + TERMINAL_QUEUE;
// The queue's messages live 5 s; the terminal takes thousands a second. Published faster than
// it consumes, a burst would outlive the TTL and go to the dead-letter queue, so publishing
// waits whenever this many are queued.
const Backlog KEEP_UP{TERMINAL_QUEUE, 2000};

// The full count, or a tenth of it for a short run.
std::size_t scaled(std::size_t full) {
  return reliability_short_form() ? full / 10 : full;
}

// How long a burst's alerts may still take to be drawn: 240 s from the first publish, publishing
// included, so that a run that loses alerts fails here, quits its terminal and reports, instead of
// being killed at the test's time-out of 300 s.
std::chrono::milliseconds drawing_time_left(Clock::time_point first_publish) {
  const auto left = first_publish + 240s - Clock::now();
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left), 1000ms);
}

class AmqpLoad : public ::testing::Test {
 protected:
  void SetUp() override { delete_alert_queues(); }

  TerminalRun& start(const TerminalOptions& options = {}) {
    orvane_.emplace(Broker::get().url(), options);
    log_ = orvane_->log();
    EXPECT_TRUE(orvane_->terminal().wait_for("0 alerts (standard)", 20s))
        << orvane_->capture() << log_.dump();
    EXPECT_TRUE(log_.wait_for("INFO", CONNECTED, 5s)) << log_.dump();
    return *orvane_;
  }

  // Waits until the terminal's queue is empty and nothing is in flight; the dead-letter count.
  int settle() {
    int dead = -1;
    EXPECT_TRUE(eventually(
        [&] {
          const auto queues = list_queues(TERMINAL_QUEUE);
          dead = queues.at(TERMINAL_DLQ).messages_ready;
          return queues.at(TERMINAL_QUEUE).messages_ready == 0 &&
                 queues.at(TERMINAL_QUEUE).messages_unacknowledged == 0;
        },
        20s))
        << "deliveries left unacknowledged";
    return dead;
  }

  void quit() {
    orvane_->terminal().send_keys({"q"});
    EXPECT_TRUE(orvane_->ended_cleanly(15s)) << orvane_->capture();
  }

  OrvaneLog log_;
  std::optional<TerminalRun> orvane_;
};

// A burst published as fast as the broker takes it, while the terminal consumes. Tiers A and B
// pass the filter; each of them is drawn, C is not, and nothing expires on the way.
TEST_F(AmqpLoad, EveryAlertOfABurstThatPassesTheFilterIsDrawn) {
  auto& orvane = start({.display = "min_tier = \"B\"", .typescript = ""});
  const std::size_t count = scaled(100000);
  sim::AlertGenerator generator(31);
  std::vector<std::string> bodies;
  long passing = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto body = generator.next_evaluated_alert(std::chrono::system_clock::now());
    if (body.at("quality_tier") != "C") ++passing;
    bodies.push_back(body.dump());
  }
  ASSERT_GT(passing, 0);
  ASSERT_LT(passing, static_cast<long>(count)) << "the filter would have nothing to do";

  const auto started = Clock::now();
  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish(bodies, KEEP_UP), count) << publisher.error();
  const double publishing = seconds_since(started);
  const bool all_drawn = orvane.wait_for_alerts(passing, drawing_time_left(started));
  const double seconds = seconds_since(started);
  const int dead = settle();
  const long shown = orvane.alerts_shown().value_or(0);
  EXPECT_TRUE(all_drawn) << shown << " of " << passing << " drawn";
  EXPECT_EQ(shown, passing);
  EXPECT_EQ(dead, 0) << "alerts expired before the terminal took them";
  EXPECT_EQ(log_.starting("ERROR", "Failed to parse evaluated alert: ").size(), 0) << log_.dump();
  std::cout << fmt::format("{} alerts published in {:.1f} s, {} drawn in {:.1f} s\n", count,
                           publishing, shown, seconds);
  record_reliability({"RabbitMQ", fmt::format("burst of {} alerts", count),
                      fmt::format("every alert passing the tier filter drawn ({} in {:.1f} s), "
                                  "all acknowledged",
                                  passing, seconds),
                      std::nullopt, static_cast<std::uint64_t>(std::max(0L, passing - shown)), 0});
  quit();
}

// One good alert after every hundred unreadable bodies: each good one is drawn, each bad one
// logged once and dead-lettered.
TEST_F(AmqpLoad, AFloodOfUnreadableBodiesIsDeadLetteredAndTheGoodAlertsDrawn) {
  auto& orvane = start();
  const std::size_t good = scaled(1000);
  constexpr std::size_t BAD_PER_GOOD = 100;
  const std::size_t bad = good * BAD_PER_GOOD;
  sim::AlertGenerator generator(32);
  sim::MalformedBodyMaker spoiler(33);
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < good; ++i) {
    for (std::size_t j = 0; j < BAD_PER_GOOD; ++j) {
      bodies.push_back(spoiler.next(generator, std::chrono::system_clock::now()).body);
    }
    bodies.push_back(generator.next_evaluated_alert(std::chrono::system_clock::now()).dump());
  }

  // Dead-lettered bodies live 60 s in their queue, less than a long run takes: they are counted
  // by taking them off as they come.
  std::size_t dead = 0;
  std::thread counter([&] {
    dead = std::stoul(Broker::get().client({"drain", TERMINAL_DLQ, std::to_string(bad), "240"}));
  });
  const auto started = Clock::now();
  AlertPublisher publisher;
  const std::size_t published = publisher.publish(bodies, KEEP_UP);
  const bool all_drawn =
      orvane.wait_for_alerts(static_cast<long>(good), drawing_time_left(started));
  const double seconds = seconds_since(started);
  counter.join();
  ASSERT_EQ(published, bodies.size()) << publisher.error();
  EXPECT_EQ(settle(), 0);
  const long shown = orvane.alerts_shown().value_or(0);
  EXPECT_TRUE(all_drawn) << shown << " of " << good << " drawn";
  EXPECT_EQ(shown, static_cast<long>(good));
  EXPECT_EQ(dead, bad);
  EXPECT_EQ(log_.starting("ERROR", "Failed to parse evaluated alert: ").size(),
            static_cast<int>(bad));
  std::cout << fmt::format("{} bodies consumed in {:.1f} s\n", bodies.size(), seconds);
  record_reliability(
      {"RabbitMQ", fmt::format("{} unreadable bodies mixed with {} alerts", bad, good),
       fmt::format("each bad body logged once and dead-lettered ({} counted at the "
                   "broker), every alert drawn",
                   dead),
       std::nullopt, static_cast<std::uint64_t>(std::max(0L, static_cast<long>(good) - shown)), 0});
  quit();
}

// A burst far longer than the list: once the list is full, memory stays where it is, so a terminal
// consuming all day does not grow with what it has drawn. The short form keeps the full count: a
// shorter burst would be over before memory could be watched.
TEST_F(AmqpLoad, MemoryStaysFlatThroughABurstLongerThanTheList) {
  constexpr std::size_t COUNT = 100000;
  constexpr std::size_t LIST = 1000;
  auto& orvane = start({.display = "min_tier = \"C\"", .max_alerts = LIST, .typescript = ""});
  const pid_t pid = orvane.pid();
  ASSERT_GT(pid, 0) << orvane.capture();
  sim::AlertGenerator generator(37);
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < COUNT; ++i) {
    bodies.push_back(generator.next_evaluated_alert(std::chrono::system_clock::now()).dump());
  }

  MemoryWatch watch(pid);
  const auto started = Clock::now();
  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish(bodies, KEEP_UP), COUNT) << publisher.error();
  const int dead = settle();
  const double seconds = seconds_since(started);
  const auto memory = watch.stop();
  ASSERT_TRUE(memory) << "orvane ended, or the burst was over before memory could be watched";
  EXPECT_EQ(orvane.alerts_shown(), static_cast<long>(LIST)) << orvane.capture();  // list full
  EXPECT_EQ(dead, 0) << "alerts expired before the terminal took them";
  EXPECT_LE(memory->growth_kib(), 2048) << memory->describe();
  record_reliability({"RabbitMQ", fmt::format("burst of {} alerts into a list of 1,000", COUNT),
                      fmt::format("all acknowledged in {:.0f} s; {}", seconds, memory->describe()),
                      std::nullopt, std::nullopt, 0});
  quit();
}

}  // namespace
}  // namespace orvane

// orvane on the RabbitMQ feed, in a real terminal, when things go wrong: the connection cut, the
// broker restarted, a huge unreadable body, the quit key in each kind of wait, SIGTERM during a
// burst. Each case checks that the program goes on (or ends cleanly when told to), that the
// terminal stays whole, that the log says what happened and how soon alerts flow again.
#include "alert_publisher.hpp"
#include "broker.hpp"
#include "fault_proxy.hpp"
#include "generator/alert_generator.hpp"
#include "hostile_text.hpp"
#include "orvane_log.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "screen_table.hpp"
#include "temp_dir.hpp"
#include "terminal_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

constexpr auto START_LIMIT = 20s;
constexpr auto RECOVERY_LIMIT = 25s;
// The terminal's prefetch window (the configuration's default).
constexpr std::uint64_t PREFETCH = 10;
const std::string CONNECTED = "Connected to RabbitMQ, consuming from " + TERMINAL_QUEUE;
const std::string TABLE_TOP = "┌─ ALERTS ";

std::string url_through(const FaultProxy& relay) {
  return "amqp://guest:guest@127.0.0.1:" + std::to_string(relay.port());
}

QueueInfo queue_info(const std::string& name) {
  return list_queues(name)[name];
}

// `lost`: nullopt when the case does not count alerts (the quit key, say).
void record(const std::string& fault, const std::string& behaviour,
            std::optional<double> recovery_seconds, std::optional<std::uint64_t> lost) {
  record_reliability({"RabbitMQ", fault, behaviour, recovery_seconds, lost, 0});
}

class AmqpFaults : public ::testing::Test {
 protected:
  void SetUp() override { delete_alert_queues(); }

  // Starts orvane and waits until it consumes (its table is drawn once the queue is ready).
  TerminalRun& start(const std::string& url, const TerminalOptions& options = {}) {
    orvane_.emplace(url, options);
    log_ = orvane_->log();
    EXPECT_TRUE(orvane_->terminal().wait_for("0 alerts (standard)", START_LIMIT))
        << orvane_->capture() << log_.dump();
    EXPECT_TRUE(log_.wait_for("INFO", CONNECTED, 5s)) << log_.dump();
    return *orvane_;
  }

  // Still running and still drawing its table.
  void expect_intact() {
    EXPECT_NE(orvane_->pid(), -1) << "orvane ended";
    const std::string screen = orvane_->capture();
    EXPECT_NE(screen.find(TABLE_TOP), std::string::npos) << screen;
    EXPECT_NE(screen.find("Connection: RabbitMQ (amqp://guest:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("EXIT="), std::string::npos) << screen;
  }

  OrvaneLog log_;
  std::optional<TerminalRun> orvane_;
};

// The network under the terminal's connection cut: the broken consumer is logged, the wait of
// five seconds kept, the connection made again, and every alert published meanwhile is either
// drawn or, having outlived the queue's five-second message TTL, dead-lettered. An alert drawn
// just before the cut may have lost its acknowledgement with the connection: the broker then
// takes it back and dead-letters it too, so it counts twice, which at most the prefetch window
// can. Then, with no delivery left, the quit key ends the program at once.
TEST_F(AmqpFaults, ACutConnectionIsRepairedAfterTheDelayAndQuitEndsTheWaitForDeliveries) {
  FaultProxy relay(Broker::get().port);
  auto& orvane = start(url_through(relay));
  PacedPublisher publisher(50ms, 11);
  ASSERT_TRUE(orvane.wait_for_alerts(3, 10s)) << orvane.capture();

  relay.cut();
  const auto cut_at = Clock::now();
  ASSERT_TRUE(eventually([&] { return log_.starting("ERROR", "Consumer error: ").size() == 1; }))
      << log_.dump();
  const long before = orvane.alerts_shown().value_or(0);
  ASSERT_TRUE(orvane.wait_for_alerts(before + 1, RECOVERY_LIMIT)) << orvane.capture();
  const double recovery = seconds_since(cut_at);
  EXPECT_GE(recovery, 4.5) << "the reconnect delay was not kept";
  expect_intact();
  EXPECT_TRUE(log_.in_order({"Reconnecting to RabbitMQ...",
                             "RabbitMQ connection is dead, attempting to reconnect...",
                             "Successfully reconnected to RabbitMQ!", CONNECTED}))
      << log_.dump();
  EXPECT_EQ(log_.count("INFO", CONNECTED), 2) << log_.dump();
  EXPECT_EQ(log_.starting("ERROR", "Consumer error: ").size(), 1) << log_.dump();

  // Every alert is drawn or dead-lettered, none vanished.
  const std::uint64_t published = publisher.stop();
  long shown = 0;
  int dead = 0;
  EXPECT_TRUE(eventually(
      [&] {
        shown = orvane.alerts_shown().value_or(0);
        const auto queues = list_queues(TERMINAL_QUEUE);
        dead = queues.at(TERMINAL_DLQ).messages_ready;
        return queues.at(TERMINAL_QUEUE).messages_ready == 0 &&
               queues.at(TERMINAL_QUEUE).messages_unacknowledged == 0 &&
               static_cast<std::uint64_t>(shown + dead) >= published;
      },
      15s))
      << published << " published, " << shown << " shown, " << dead << " dead-lettered";
  EXPECT_LE(static_cast<std::uint64_t>(shown + dead), published + PREFETCH)
      << published << " published, " << shown << " shown, " << dead << " dead-lettered";
  record("connection to the broker cut",
         "error logged, reconnected after the 5 s delay; alerts older than the 5 s message TTL "
         "dead-lettered",
         recovery, published - std::min(published, static_cast<std::uint64_t>(shown)));

  orvane.terminal().send_keys({"q"});
  const auto pressed = Clock::now();
  ASSERT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  const double took = seconds_since(pressed);
  EXPECT_LT(took, 2.0);
  EXPECT_TRUE(log_.in_order({CONNECTED, "Shutdown signal received"})) << log_.dump();
  record("quit key while waiting for deliveries", "ends at once with status 0, terminal restored",
         std::nullopt, std::nullopt);
}

// The quit key during the five-second wait before a new connection ends the program at once,
// without a further attempt.
TEST_F(AmqpFaults, QuitDuringTheReconnectWaitEndsAtOnce) {
  FaultProxy relay(Broker::get().port);
  auto& orvane = start(url_through(relay));
  relay.cut();
  ASSERT_TRUE(eventually([&] { return log_.starting("ERROR", "Consumer error: ").size() == 1; }))
      << log_.dump();
  std::this_thread::sleep_for(1s);
  expect_intact();
  orvane.terminal().send_keys({"q"});
  const auto pressed = Clock::now();
  ASSERT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  EXPECT_LT(seconds_since(pressed), 2.0);
  EXPECT_EQ(log_.count("INFO", "Reconnecting to RabbitMQ..."), 0) << log_.dump();
  EXPECT_EQ(log_.count("INFO", "Shutdown requested, stopping consumer"), 0) << log_.dump();
  record("quit key during the 5 s reconnect wait", "ends at once with status 0, no new attempt",
         std::nullopt, std::nullopt);
}

// The quit key while a new connection is being made: the attempt is not cut short, but the
// program ends as soon as it is done, before taking any delivery.
TEST_F(AmqpFaults, QuitWhileConnectingEndsOnceTheAttemptIsDone) {
  FaultProxy relay(Broker::get().port);
  auto& orvane = start(url_through(relay));
  relay.stall();  // the next connection's handshake waits for the broker
  const std::size_t accepted = relay.accepted();
  relay.cut();
  ASSERT_TRUE(log_.wait_for("WARN", "RabbitMQ connection is dead, attempting to reconnect...", 15s))
      << log_.dump();
  // The handshake now waits for the broker: the new connection's first bytes are held.
  ASSERT_TRUE(eventually([&] { return relay.accepted() > accepted && relay.held() > 0; }))
      << log_.dump();
  orvane.terminal().send_keys({"q"});
  std::this_thread::sleep_for(1s);
  expect_intact();
  relay.resume();
  const auto released = Clock::now();
  ASSERT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture() << log_.dump();
  const double took = seconds_since(released);
  EXPECT_LT(took, 3.0);
  EXPECT_TRUE(log_.in_order({"Reconnecting to RabbitMQ...", "Successfully reconnected to RabbitMQ!",
                             CONNECTED, "Shutdown signal received"}))
      << log_.dump();
  record("quit key while connecting to the broker",
         fmt::format("ends with status 0 once the pending connect is done ({:.1f} s after)", took),
         std::nullopt, std::nullopt);
}

// A restart of the broker's node loses the terminal's queue (it is not durable): the feed
// declares it again and alerts flow.
TEST_F(AmqpFaults, ABrokerRestartIsSurvivedAndTheQueueDeclaredAgain) {
  auto& orvane = start(Broker::get().url());
  PacedPublisher publisher(50ms, 12);
  ASSERT_TRUE(orvane.wait_for_alerts(3, 10s)) << orvane.capture();

  Broker::get().ctl({"stop_app"});
  const long before = orvane.alerts_shown().value_or(0);
  Broker::get().ctl({"start_app"});
  const auto restarted_at = Clock::now();
  ASSERT_TRUE(orvane.wait_for_alerts(before + 1, RECOVERY_LIMIT))
      << orvane.capture() << log_.dump();
  const double recovery = seconds_since(restarted_at);
  expect_intact();
  EXPECT_EQ(log_.count("WARN", "Queue " + TERMINAL_QUEUE + " is gone, declaring it again"), 1)
      << log_.dump();
  EXPECT_TRUE(log_.in_order({"Reconnecting to RabbitMQ...", CONNECTED})) << log_.dump();
  EXPECT_EQ(log_.count("INFO", CONNECTED), 2) << log_.dump();
  const auto queue = queue_info(TERMINAL_QUEUE);
  EXPECT_EQ(queue.consumers, 1);
  EXPECT_EQ(queue.arguments.at("x-message-ttl"), "long:5000");

  // What the broker took while the queue was gone had nowhere to go.
  const std::uint64_t published = publisher.stop();
  long shown = 0;
  eventually([&] {
    const auto q = queue_info(TERMINAL_QUEUE);
    shown = orvane.alerts_shown().value_or(0);
    return q.messages_ready == 0 && q.messages_unacknowledged == 0;
  });
  record("broker restarted (node stopped and started)",
         "reconnected, queue declared again, alerts flow; those published while the queue was "
         "gone are dropped by the broker",
         recovery, published - static_cast<std::uint64_t>(shown));
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

// Every node of a list down: one attempt on each, the lost node last, then the reconnect wait,
// round after round; never a wait per node, nor rounds without one. The two other nodes are
// ports nobody listens on.
TEST_F(AmqpFaults, WithEveryNodeOfAListDownTheWaitComesOncePerRound) {
  const std::string refusing_1 = "127.0.0.1:1";
  const std::string refusing_2 = "127.0.0.1:2";
  auto& orvane = start(Broker::get().url() + ",amqp://guest:guest@" + refusing_1 +
                       ",amqp://guest:guest@" + refusing_2);
  const std::string trying_1 = "Connecting to RabbitMQ: amqp://guest:****@" + refusing_1;
  const std::string trying_2 = "Connecting to RabbitMQ: amqp://guest:****@" + refusing_2;
  const auto rounds = [&] { return log_.count("INFO", trying_1); };
  ASSERT_EQ(rounds(), 0U) << log_.dump();

  Broker::get().ctl({"stop_app"});
  ASSERT_TRUE(eventually([&] { return rounds() == 1; }, 10s)) << log_.dump();
  const auto first_round = Clock::now();
  ASSERT_TRUE(eventually([&] { return rounds() == 2; }, 10s)) << log_.dump();
  const double between = seconds_since(first_round);
  EXPECT_GT(between, 4.5) << log_.dump();
  EXPECT_LT(between, 7.0) << log_.dump();
  // Each round tried the three nodes in turn, from the one after the lost node, and failed once.
  EXPECT_TRUE(eventually([&] { return log_.count("INFO", trying_2) == 2; }, 3s)) << log_.dump();
  EXPECT_TRUE(log_.in_order(
      {"Reconnecting to RabbitMQ...", trying_1, trying_2,
       "Connecting to RabbitMQ: amqp://guest:****@127.0.0.1:" + std::to_string(Broker::get().port),
       "Reconnecting to RabbitMQ...", trying_1}))
      << log_.dump();

  Broker::get().ctl({"start_app"});
  EXPECT_TRUE(eventually([&] { return log_.count("INFO", CONNECTED) == 2; }, 15s)) << log_.dump();
  expect_intact();
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

// A body of 1 MB of random bytes: one ERROR line (without the body in it), the body
// dead-lettered, and the next good alert drawn.
TEST_F(AmqpFaults, AHugeUnreadableBodyIsDeadLetteredAndTheNextAlertDrawn) {
  auto& orvane = start(Broker::get().url());
  std::mt19937 bytes(3);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(bytes() & 0xff);
  sim::AlertGenerator generator(13);
  const std::string good = generator.next_evaluated_alert(std::chrono::system_clock::now()).dump();

  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish({garbage, good}), 2U);
  const auto published_at = Clock::now();
  ASSERT_TRUE(orvane.wait_for_alerts(1, 10s)) << orvane.capture();
  const double recovery = seconds_since(published_at);
  expect_intact();
  const auto lines = log_.lines();
  int errors = 0;
  for (const auto& line : lines) {
    if (line.level != "ERROR" || !line.message.starts_with("Failed to parse evaluated alert: ")) {
      continue;
    }
    ++errors;
    EXPECT_LT(line.message.size(), 1000U) << "the body went into the log";
  }
  EXPECT_EQ(errors, 1) << log_.dump();
  EXPECT_TRUE(eventually([] { return queue_info(TERMINAL_DLQ).messages_ready == 1; }));
  EXPECT_EQ(orvane.alerts_shown(), 1);
  record("1 MB body of random bytes", "one ERROR line, dead-lettered, the next alert drawn",
         recovery, 0);
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

// Text from the broker that would drive the terminal: a symbol and a headline that set the window
// title, a keyword that clears the screen, a company name with a C1 CSI, and a body that does not
// decode because its alert type is such a text (the error quotes it). Drawn with U+FFFD in their
// place; the terminal keeps its title and legend; the log quotes the alert type escaped.
TEST_F(AmqpFaults, TextWithControlSequencesDrivesNeitherTheTerminalNorTheLog) {
  auto& orvane = start(Broker::get().url());
  const std::string title = orvane.terminal().pane_title();
  sim::AlertGenerator generator(17);
  const auto now = std::chrono::system_clock::now();
  auto titled = generator.next_evaluated_alert(now);
  titled["symbol"] = "EV\x1b]0;PWNED\x07";
  titled["company_name"] = "Acme\u009b2J Corp";
  titled["has_breaking_news"] = false;
  auto news = generator.next_evaluated_alert(now);
  news["symbol"] = "NEWS1";
  news["has_breaking_news"] = true;
  news["news_headline"] = "h\x1b]0;T\x07";
  news["breaking_news_keywords"] = {"a\x1b[2Jb"};
  auto undecodable = generator.next_evaluated_alert(now);
  undecodable["alert_type"] = "\x1b]0;PWNED\x07";
  auto after = generator.next_evaluated_alert(now);
  after["symbol"] = "AFTER";

  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish({titled.dump(), news.dump(), undecodable.dump(), after.dump()}), 4U)
      << publisher.error();
  ASSERT_TRUE(orvane.wait_for_alerts(3, 10s)) << orvane.capture() << log_.dump();
  namespace hostile = test::hostile;
  const bool screen_held =
      hostile::expect_terminal_unharmed(orvane.terminal(), title,
                                        {hostile::SYMBOL_DRAWN, hostile::COMPANY_DRAWN,
                                         hostile::HEADLINE_DRAWN, hostile::KEYWORD_DRAWN});
  const bool log_held = hostile::expect_log_unharmed(
      log_.text(), "Failed to parse evaluated alert: unknown variant `\\x1b]0;PWNED\\x07`");
  EXPECT_TRUE(eventually([] { return queue_info(TERMINAL_DLQ).messages_ready == 1; }));
  record("control sequences in alerts and in an undecodable body",
         screen_held && log_held ? "drawn as U+FFFD, title and screen kept; logged escaped"
                                 : "passed control characters to the terminal or the log",
         std::nullopt, 0);
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

// Evaluated alerts journalled from a RabbitMQ run (the bodies, as the broker delivered them), then
// replayed at full speed from the file: the same table.
TEST_F(AmqpFaults, ARunJournalledReplaysToTheSameTable) {
  TempDir dir;
  const std::string journal = dir.path() + "/rabbitmq.jsonl";
  const std::string display =
      "display_mode = \"standard\"\n[journal]\npath = \"" + journal + "\"\n";
  TerminalOptions journalled;
  journalled.display = display;
  auto& orvane = start(Broker::get().url(), journalled);
  sim::AlertGenerator generator(23);
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) {
    bodies.push_back(generator.next_evaluated_alert(std::chrono::system_clock::now()).dump());
  }
  AlertPublisher publisher;
  ASSERT_EQ(publisher.publish(bodies), 3U) << publisher.error();
  ASSERT_TRUE(orvane.wait_for_alerts(3, 10s)) << orvane.capture();
  const std::vector<std::string> live = test::table_lines(orvane.capture());
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  const auto lines = read_lines(journal);
  ASSERT_EQ(lines.size(), 3U) << read_file(journal);
  EXPECT_NE(lines[0].find(R"("feed":"rabbitmq")"), std::string::npos) << lines[0];

  TerminalOptions replaying;
  replaying.display = "display_mode = \"standard\"\n";
  replaying.options = "--replay " + journal + " --speed max";
  TerminalRun replay(Broker::get().url(), replaying);
  ASSERT_TRUE(replay.terminal().wait_for("replay finished", 20s)) << replay.capture();
  EXPECT_EQ(test::table_lines(replay.capture()), live) << replay.capture();
  replay.terminal().send_keys({"q"});
  EXPECT_TRUE(replay.ended_cleanly(10s)) << replay.capture();
  record("a journalled run replayed from its journal at max speed", "the same table", std::nullopt,
         0);
}

// SIGTERM while a burst is being consumed: status 0, the terminal restored, and every alert of
// the burst either drawn or still at the broker (deliveries in flight go back to the queue).
TEST_F(AmqpFaults, SigtermDuringABurstEndsCleanlyAndLeavesTheRestAtTheBroker) {
  const TempDir recording;
  const std::string typescript = recording.path() + "/typescript";
  auto& orvane = start(Broker::get().url(), {.display = "", .typescript = typescript});
  constexpr std::size_t BURST = 20000;
  sim::AlertGenerator generator(14);
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < BURST; ++i) {
    bodies.push_back(generator.next_evaluated_alert(std::chrono::system_clock::now()).dump());
  }
  std::size_t published = 0;
  std::thread burst([&] { published = AlertPublisher().publish(bodies); });
  const bool drawing = orvane.wait_for_alerts(200, 20s);
  const pid_t pid = orvane.pid();
  if (drawing && pid > 0) ::kill(pid, SIGTERM);
  burst.join();
  ASSERT_TRUE(drawing) << orvane.capture();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(orvane.ended_cleanly(15s)) << orvane.capture() << log_.dump();
  EXPECT_GE(log_.count("INFO", "Shutdown signal received"), 1) << log_.dump();
  ASSERT_EQ(published, BURST);

  const auto drawn = last_alerts_shown(read_file(typescript));
  ASSERT_TRUE(drawn);
  int left = 0;
  EXPECT_TRUE(eventually([&] {
    const auto queues = list_queues(TERMINAL_QUEUE);
    left = queues.at(TERMINAL_QUEUE).messages_ready + queues.at(TERMINAL_DLQ).messages_ready;
    return queues.at(TERMINAL_QUEUE).messages_unacknowledged == 0 &&
           static_cast<std::size_t>(*drawn + left) == BURST;
  })) << *drawn
      << " drawn, " << left << " at the broker";
  EXPECT_GT(left, 0) << "the burst was over before the signal: nothing was tested";
  record("SIGTERM during a burst",
         "ends with status 0, terminal restored; undrawn alerts stay at the broker", std::nullopt,
         BURST - static_cast<std::uint64_t>(*drawn + left));
}

}  // namespace
}  // namespace orvane

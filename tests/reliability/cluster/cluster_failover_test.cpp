// orvane on the RabbitMQ feed with the three nodes of a cluster in its URL list, in a real
// terminal, while alerts are published through another node: the node it is on goes away (a
// clean stop, then a crash), or is down when it starts. The terminal must move to another node,
// declare its queue again there (the non-durable queue went with its node) and draw alerts again
// within the reconnect wait plus one connection; the node coming back changes nothing.
#include "alert_publisher.hpp"
#include "cluster.hpp"
#include "orvane_log.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "terminal_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

constexpr auto START_LIMIT = 20s;
// The feed waits 5 s before it reconnects; a connection, the queue declared again and the next
// alert take a few more.
constexpr double RECOVERY_LIMIT_SECONDS = 12.0;
const std::string CONNECTED = "Connected to RabbitMQ, consuming from " + TERMINAL_QUEUE;
// Alerts are published through node 3, which no case stops.
constexpr int PUBLISHING_NODE = 3;

std::string connecting_to(int node) {
  return "Connecting to RabbitMQ: amqp://guest:****@" + Cluster::get().address(node);
}

class ClusterFailover : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string suffix : {"", "-1"}) {
      cluster().delete_queue(PUBLISHING_NODE, TERMINAL_QUEUE + suffix);
      cluster().delete_queue(PUBLISHING_NODE, TERMINAL_QUEUE + suffix + ".dlq");
    }
  }
  void TearDown() override {
    // The next case finds every node up, whatever this one left.
    if (stopped_ != 0) cluster().start_node(stopped_);
  }

  static const Cluster& cluster() { return Cluster::get(); }

  TerminalRun& start() {
    orvane_.emplace(cluster().list_url());
    log_ = orvane_->log();
    EXPECT_TRUE(orvane_->terminal().wait_for("0 alerts (standard)", START_LIMIT))
        << orvane_->capture() << log_.dump();
    EXPECT_TRUE(log_.wait_for("INFO", CONNECTED, 5s)) << log_.dump();
    return *orvane_;
  }

  long shown() const { return orvane_->alerts_shown().value_or(0); }

  // Node 1 (the first of the list, which the terminal is on) taken down by `take_down`; the
  // terminal moves to node 2.
  template <class TakeDown>
  void fail_over(const std::string& fault, TakeDown take_down) {
    auto& orvane = start();
    EXPECT_EQ(log_.count("INFO", connecting_to(1)), 1) << "a list shows each node it tries";
    PacedPublisher publisher(50ms, 31, cluster().url(PUBLISHING_NODE));
    ASSERT_TRUE(orvane.wait_for_alerts(5, 15s)) << orvane.capture() << log_.dump();

    // Taken down on a thread of its own: a clean stop takes seconds, and the node drops its
    // connections at the start of them. The loss counts from the moment the feed reports it.
    stopped_ = 1;
    auto taking_down = std::async(std::launch::async, take_down);
    ASSERT_TRUE(log_.wait_starting("ERROR", "Consumer error: ", 30s)) << log_.dump();
    const auto down_at = Clock::now();
    ASSERT_TRUE(log_.wait_for("INFO", "Moved to RabbitMQ node " + cluster().address(2), 20s))
        << log_.dump();
    ASSERT_TRUE(eventually([&] { return log_.count("INFO", CONNECTED) == 2; })) << log_.dump();
    const long at_reconnect = shown();
    ASSERT_TRUE(orvane.wait_for_alerts(at_reconnect + 1, 10s)) << orvane.capture() << log_.dump();
    const double recovery = seconds_since(down_at);
    EXPECT_LT(recovery, RECOVERY_LIMIT_SECONDS) << log_.dump();

    EXPECT_EQ(log_.starting("ERROR", "Consumer error: ").size(), 1U) << log_.dump();
    EXPECT_TRUE(log_.in_order(
        {"Reconnecting to RabbitMQ...", "RabbitMQ connection is dead, attempting to reconnect...",
         connecting_to(2), "Moved to RabbitMQ node " + cluster().address(2),
         "Successfully reconnected to RabbitMQ!",
         "Queue " + TERMINAL_QUEUE + " is gone, declaring it again", CONNECTED}))
        << log_.dump();
    EXPECT_EQ(log_.count("INFO", connecting_to(1)), 1) << "the lost node is tried last";
    const auto queues = cluster().queues(PUBLISHING_NODE, TERMINAL_QUEUE);
    ASSERT_EQ(queues.count(TERMINAL_QUEUE), 1U);
    EXPECT_EQ(queues.at(TERMINAL_QUEUE).consumers, 1);
    EXPECT_EQ(queues.count(TERMINAL_QUEUE + "-1"), 0U) << "the terminal's own queue is reused";

    taking_down.get();

    // The node coming back changes nothing for the terminal.
    const std::size_t lines_before = log_.lines().size();
    cluster().start_node(1);
    stopped_ = 0;
    const long after_start = shown();
    EXPECT_TRUE(orvane.wait_for_alerts(after_start + 5, 10s)) << orvane.capture();
    const auto lines = log_.lines();
    for (std::size_t i = lines_before; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].level == "INFO" || lines[i].level == "DEBUG")
          << lines[i].level << " " << lines[i].message;
    }

    // Alerts published while the queue was gone had nowhere to go: the broker dropped them.
    const std::uint64_t published = publisher.stop();
    ASSERT_TRUE(eventually([&] {
      const auto q = cluster().queues(PUBLISHING_NODE, TERMINAL_QUEUE)[TERMINAL_QUEUE];
      return q.messages_ready == 0 && q.messages_unacknowledged == 0;
    }));
    std::this_thread::sleep_for(500ms);  // the last redraw
    const auto lost = published - static_cast<std::uint64_t>(shown());
    EXPECT_LT(lost, published / 2) << "published " << published << ", shown " << shown();
    record_reliability({"RabbitMQ cluster", fault,
                        fmt::format("moved to the next node of the list, queue declared again, "
                                    "alerts flow; the node's return changes nothing. Published "
                                    "while no queue existed, dropped by the broker: {} of {}",
                                    lost, published),
                        recovery, lost, 0});
    orvane.terminal().send_keys({"q"});
    EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  }

  OrvaneLog log_;
  std::optional<TerminalRun> orvane_;
  int stopped_ = 0;  // a node this case took down and has not started again
};

TEST_F(ClusterFailover, AStoppedNodeMovesTheTerminalToTheNextNode) {
  fail_over("the node the terminal is on stopped (clean stop)", [] { cluster().stop_node(1); });
}

TEST_F(ClusterFailover, AKilledNodeMovesTheTerminalToTheNextNode) {
  fail_over("the node the terminal is on killed (SIGKILL)", [] { cluster().kill_node(1); });
}

// The first node of the list is down: the start goes on to the second at once.
TEST_F(ClusterFailover, StartUpWithTheFirstNodeDownConnectsToTheSecond) {
  cluster().stop_node(1);
  stopped_ = 1;
  const auto launched = Clock::now();
  auto& orvane = start();
  const double took = seconds_since(launched);
  EXPECT_LT(took, 10.0) << log_.dump();
  EXPECT_TRUE(
      log_.in_order({connecting_to(1), connecting_to(2), "Connected to RabbitMQ", CONNECTED}))
      << log_.dump();
  EXPECT_EQ(log_.starting("WARN", "RabbitMQ node " + cluster().address(1) + " failed: ").size(), 1U)
      << log_.dump();
  EXPECT_EQ(log_.count("INFO", connecting_to(3)), 0) << log_.dump();
  PacedPublisher publisher(50ms, 32, cluster().url(PUBLISHING_NODE));
  EXPECT_TRUE(orvane.wait_for_alerts(5, 15s)) << orvane.capture() << log_.dump();
  const std::uint64_t published = publisher.stop();
  record_reliability({"RabbitMQ cluster", "started with the first node of the list down",
                      fmt::format("connected to the second node in {:.1f} s, alerts flow", took),
                      std::nullopt, std::nullopt, 0});
  EXPECT_GT(published, 0U);
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

// Queue selection sees the whole cluster: a second terminal whose list starts on another node
// finds the first one's queue in use there and takes the next name; each draws every alert.
TEST_F(ClusterFailover, ASecondTerminalOnAnotherNodeTakesTheNextQueueName) {
  auto& first = start();
  TerminalRun second(cluster().url(2) + "," + cluster().url(1));
  const OrvaneLog second_log = second.log();
  ASSERT_TRUE(second.terminal().wait_for("0 alerts (standard)", START_LIMIT))
      << second.capture() << second_log.dump();
  ASSERT_TRUE(second_log.wait_for("INFO", "Consuming from queue: " + TERMINAL_QUEUE + "-1", 5s))
      << second_log.dump();
  PacedPublisher publisher(50ms, 33, cluster().url(PUBLISHING_NODE));
  EXPECT_TRUE(first.wait_for_alerts(5, 15s)) << first.capture();
  EXPECT_TRUE(second.wait_for_alerts(5, 15s)) << second.capture();
  const auto queues = cluster().queues(PUBLISHING_NODE, TERMINAL_QUEUE);
  EXPECT_EQ(queues.at(TERMINAL_QUEUE).consumers, 1);
  EXPECT_EQ(queues.at(TERMINAL_QUEUE + "-1").consumers, 1);
  publisher.stop();
  record_reliability({"RabbitMQ cluster", "a second terminal whose list starts on another node",
                      "saw the first terminal's queue in use across the cluster and took the next "
                      "name (-1); both draw the alerts",
                      std::nullopt, std::nullopt, 0});
  second.terminal().send_keys({"q"});
  first.terminal().send_keys({"q"});
  EXPECT_TRUE(second.ended_cleanly(10s)) << second.capture();
  EXPECT_TRUE(first.ended_cleanly(10s)) << first.capture();
}

}  // namespace
}  // namespace orvane

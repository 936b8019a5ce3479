// orvane on the RabbitMQ feed with the three nodes of a cluster in its URL list, in a real
// terminal, while alerts are published through another node: the node it is on goes away (a
// clean stop, a crash, a restart of the whole cluster one node at a time), or is down when it
// starts. The terminal moves to the next node at once and draws alerts again within about a
// second. With a classic queue (the default) the queue went with its node and is declared again,
// and the alerts published in between are lost; with a quorum queue none is. What each alert
// was is counted from the terminal's journal (duplicates redelivered after a crash count once).
#include "alert_publisher.hpp"
#include "cluster.hpp"
#include "orvane_log.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "temp_dir.hpp"
#include "terminal_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <future>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

constexpr auto START_LIMIT = 20s;
// The move to the next node starts at once: a connection, the queue declared again (classic) and
// the next alert. The target is a second; the limit leaves room for a loaded machine.
constexpr double RECOVERY_LIMIT_SECONDS = 3.0;
const std::string CONNECTED = "Connected to RabbitMQ, consuming from " + TERMINAL_QUEUE;
// Alerts are published through node 3, which no stop or kill case takes down.
constexpr int PUBLISHING_NODE = 3;
constexpr auto PUBLISH_PERIOD = 50ms;

enum class QueueKind { classic, quorum };

std::string_view kind_name(QueueKind kind) {
  return kind == QueueKind::quorum ? "quorum" : "classic";
}

std::string connecting_to(int node) {
  return "Connecting to RabbitMQ: amqp://guest:****@" + Cluster::get().address(node);
}

// The time stamps of the alerts a journal holds (one per publish; a redelivered duplicate has
// the same one).
std::set<std::string> journal_stamps(const std::string& journal) {
  static const std::regex stamp(R"re("timestamp":"([^"]+)")re");
  std::ifstream in(journal);
  std::set<std::string> seen;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, stamp)) seen.insert(match[1]);
  }
  return seen;
}

// How many lines of the journal hold each time stamp.
std::map<std::string, int> journal_stamp_counts(const std::string& journal) {
  static const std::regex stamp(R"re("timestamp":"([^"]+)")re");
  std::ifstream in(journal);
  std::map<std::string, int> counts;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, stamp)) ++counts[match[1]];
  }
  return counts;
}

class ClusterFailover : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever ran before, the case starts with every node up and in the cluster.
    ASSERT_TRUE(eventually([] { return cluster().all_running(PUBLISHING_NODE); }, 60s, 500ms))
        << cluster().ctl(PUBLISHING_NODE, {"cluster_status"});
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

  TerminalRun& start(QueueKind kind = QueueKind::classic) {
    TerminalOptions options;
    options.tables = fmt::format("[rabbitmq]\nqueue_type = \"{}\"\n", kind_name(kind));
    options.options = "--journal " + journal();
    orvane_.emplace(cluster().list_url(), options);
    log_ = orvane_->log();
    EXPECT_TRUE(orvane_->terminal().wait_for("0 alerts (standard)", START_LIMIT))
        << orvane_->capture() << log_.dump();
    EXPECT_TRUE(log_.wait_for("INFO", CONNECTED, 5s)) << log_.dump();
    return *orvane_;
  }

  std::string journal() const { return journal_dir_.path() + "/alerts.jsonl"; }

  // Once the publishers have stopped: the alerts the broker confirmed (every one of them was in
  // the terminal's queue) that never reached the terminal. The broker's counts of a quorum queue
  // lag, so the journal itself is watched: done when it holds every one, or when it has not grown
  // for three seconds (a queue electing a new leader holds its deliveries back for a moment; what
  // waits longer than the queue's message TTL of five seconds is dropped anyway).
  std::uint64_t lost_of(const std::vector<std::string>& confirmed) const {
    const std::set<std::string> wanted(confirmed.begin(), confirmed.end());
    std::uint64_t missing = wanted.size();
    std::size_t received = 0;
    auto last_growth = Clock::now();
    eventually(
        [&] {
          const std::set<std::string> seen = journal_stamps(journal());
          if (seen.size() != received) {
            received = seen.size();
            last_growth = Clock::now();
          }
          missing = 0;
          for (const auto& stamp : wanted) missing += seen.contains(stamp) ? 0 : 1;
          return missing == 0 || Clock::now() - last_growth > 3s;
        },
        15s);
    return missing;
  }

  long shown() const { return orvane_->alerts_shown().value_or(0); }

  // Node 1 (the first of the list, which the terminal is on) taken down by `take_down`; the
  // terminal moves to node 2 at once.
  template <class TakeDown>
  void fail_over(const std::string& fault, QueueKind kind, TakeDown take_down) {
    const bool quorum = kind == QueueKind::quorum;
    auto& orvane = start(kind);
    EXPECT_EQ(log_.count("INFO", connecting_to(1)), 1) << "a list shows each node it tries";
    PacedPublisher publisher(PUBLISH_PERIOD, 31, cluster().url(PUBLISHING_NODE));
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
    std::vector<std::string> expected_order{
        "Reconnecting to RabbitMQ...", "RabbitMQ connection is dead, attempting to reconnect...",
        connecting_to(2), "Moved to RabbitMQ node " + cluster().address(2),
        "Successfully reconnected to RabbitMQ!"};
    // The classic queue went with its node; the quorum queue is still there.
    if (!quorum)
      expected_order.push_back("Queue " + TERMINAL_QUEUE + " is gone, declaring it again");
    expected_order.push_back(CONNECTED);
    EXPECT_TRUE(log_.in_order(expected_order)) << log_.dump();
    EXPECT_EQ(log_.count("WARN", "Queue " + TERMINAL_QUEUE + " is gone, declaring it again"),
              quorum ? 0U : 1U)
        << log_.dump();
    EXPECT_EQ(log_.count("INFO", connecting_to(1)), 1) << "the lost node is tried last";
    // The broker's counts of a quorum queue lag by seconds.
    EXPECT_TRUE(eventually([&] {
      auto queues = cluster().queues(PUBLISHING_NODE, TERMINAL_QUEUE);
      return queues.count(TERMINAL_QUEUE) == 1 && queues[TERMINAL_QUEUE].consumers == 1;
    }));
    EXPECT_EQ(cluster().queues(PUBLISHING_NODE, TERMINAL_QUEUE).count(TERMINAL_QUEUE + "-1"), 0U)
        << "the terminal's own queue is reused";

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

    const std::uint64_t published = publisher.stop();
    const std::uint64_t lost = lost_of(publisher.confirmed_stamps());
    if (quorum) {
      // Every publish counted was confirmed, so it was in the replicated queue: none may be lost.
      EXPECT_EQ(lost, 0U) << "published " << published << "\n" << log_.dump();
    } else {
      // Only what was published while no queue existed: the failover's time, and a little.
      const double window = recovery + 0.5;
      EXPECT_LE(static_cast<double>(lost), window / 0.05 + 2) << "published " << published;
    }
    record_reliability(
        {"RabbitMQ cluster", fmt::format("{} ({} queue)", fault, kind_name(kind)),
         quorum ? fmt::format("moved to the next node at once; the replicated queue kept what "
                              "was published meanwhile: {} lost of {}",
                              lost, published)
                : fmt::format("moved to the next node at once, queue declared again, alerts "
                              "flow. Published while no queue existed, dropped by the broker: "
                              "{} of {}",
                              lost, published),
         recovery, lost, 0});
    orvane.terminal().send_keys({"q"});
    EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  }

  // The terminal's queues, with members, leader and counts, as the publishing node lists them
  // (every node is up wherever this is asked).
  static std::string queue_status() {
    return cluster().ctl(PUBLISHING_NODE, {"list_queues", "--quiet", "name", "type", "online",
                                           "members", "leader", "messages", "consumers"});
  }

  // What each node's broker log says of quorum members it could not restart at boot.
  static std::string member_failures() {
    std::string text;
    for (int node = 1; node <= 3; ++node) {
      text += fmt::format("node {} could not restart:\n{}", node,
                          cluster().member_recovery_failures(node));
    }
    return text;
  }

  // Every node stopped and started again in turn, as for an upgrade. Each time the node the
  // terminal is on goes, it moves on. The publisher moves to node 1 before its own node 3
  // restarts, so that alerts keep coming while it is down.
  void rolling_restart(QueueKind kind) {
    const bool quorum = kind == QueueKind::quorum;
    auto& orvane = start(kind);
    std::uint64_t published = 0;
    std::vector<std::string> confirmed;
    std::optional<PacedPublisher> publisher;
    std::string statuses;  // the queues as each node went, for a failure's message
    publisher.emplace(PUBLISH_PERIOD, 34, cluster().url(PUBLISHING_NODE));
    ASSERT_TRUE(orvane.wait_for_alerts(5, 15s)) << orvane.capture() << log_.dump();
    for (int node = 1; node <= 3; ++node) {
      if (node == PUBLISHING_NODE) {
        published += publisher->stop();
        for (auto& stamp : publisher->confirmed_stamps()) confirmed.push_back(std::move(stamp));
        publisher.emplace(PUBLISH_PERIOD, 35, cluster().url(1));
      }
      // As an operator does it: a node goes only once the queue would keep a majority without
      // it, so the node restarted before has its member running and caught up. A loaded machine
      // can take seconds over that; stopping sooner leaves the queue without a leader, and what
      // is published meanwhile expires unqueued. A classic queue has no members elsewhere.
      if (quorum) {
        ASSERT_TRUE(
            eventually([&] { return cluster().members_caught_up(PUBLISHING_NODE, TERMINAL_QUEUE); },
                       120s, 200ms))
            << queue_status() << member_failures();
        statuses += fmt::format("before node {} stopped:\n{}", node, queue_status());
      }
      const long before = shown();
      stopped_ = node;
      cluster().stop_node(node);
      cluster().start_node(node);
      stopped_ = 0;
      ASSERT_TRUE(orvane.wait_for_alerts(before + 5, 20s)) << orvane.capture() << log_.dump();
    }
    published += publisher->stop();
    for (auto& stamp : publisher->confirmed_stamps()) confirmed.push_back(std::move(stamp));
    const std::uint64_t lost = lost_of(confirmed);
    const std::size_t moves = log_.starting("INFO", "Moved to RabbitMQ node ").size();
    EXPECT_GE(moves, 2U) << log_.dump();
    // Every publish counted was confirmed, so it was in the replicated queue: none may be lost.
    if (quorum) {
      EXPECT_EQ(lost, 0U) << "published " << published << "\n"
                          << statuses << "at the end:\n"
                          << queue_status() << log_.dump();
    }
    record_reliability(
        {"RabbitMQ cluster",
         fmt::format("every node restarted in turn ({} queue)", kind_name(kind)),
         fmt::format("followed the cluster over {} moves; {} lost of {}{}", moves, lost, published,
                     quorum ? "" : " (published while the terminal's node was down)"),
         std::nullopt, lost, 0});
    orvane.terminal().send_keys({"q"});
    EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
  }

  OrvaneLog log_;
  TempDir journal_dir_;
  std::optional<TerminalRun> orvane_;
  int stopped_ = 0;  // a node this case took down and has not started again
};

const std::string STOPPED = "the node the terminal is on stopped (clean stop)";
const std::string KILLED = "the node the terminal is on killed (SIGKILL)";

TEST_F(ClusterFailover, AStoppedNodeMovesTheTerminalToTheNextNode) {
  fail_over(STOPPED, QueueKind::classic, [] { cluster().stop_node(1); });
}

TEST_F(ClusterFailover, AKilledNodeMovesTheTerminalToTheNextNode) {
  fail_over(KILLED, QueueKind::classic, [] { cluster().kill_node(1); });
}

TEST_F(ClusterFailover, AQuorumQueueKeepsWhatItHeldWhenTheNodeStops) {
  fail_over(STOPPED, QueueKind::quorum, [] { cluster().stop_node(1); });
}

TEST_F(ClusterFailover, AQuorumQueueKeepsWhatItHeldWhenTheNodeIsKilled) {
  fail_over(KILLED, QueueKind::quorum, [] { cluster().kill_node(1); });
}

TEST_F(ClusterFailover, ARollingRestartIsFollowedWithAClassicQueue) {
  rolling_restart(QueueKind::classic);
}

TEST_F(ClusterFailover, ARollingRestartIsFollowedWithAQuorumQueue) {
  rolling_restart(QueueKind::quorum);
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

// On a history stream, replicated over the cluster: the node the terminal is on stopped, then the
// next one killed, while alerts flow. Each time the terminal goes on from the offset after the
// last alert it took, on another node's replica: every alert published is shown exactly once.
TEST_F(ClusterFailover, AHistoryStreamLosesNothingAndShowsNothingTwiceWhenNodesGo) {
  const std::string stream = std::string(ALERTS_EXCHANGE) + ".history-cluster";
  const std::string connected = "Connected to RabbitMQ, consuming from " + stream;
  TerminalOptions options;
  options.tables = fmt::format("[rabbitmq]\nhistory_stream = \"{}\"\n", stream);
  options.options = "--journal " + journal();
  orvane_.emplace(cluster().list_url(), options);
  log_ = orvane_->log();
  auto& orvane = *orvane_;
  ASSERT_TRUE(orvane.terminal().wait_for("0 alerts (standard)", START_LIMIT))
      << orvane.capture() << log_.dump();
  ASSERT_TRUE(log_.wait_for("INFO", connected, 5s)) << log_.dump();
  // The stream has a replica on every node.
  EXPECT_TRUE(eventually([&] {
    const std::string listed =
        cluster().ctl(PUBLISHING_NODE, {"list_queues", "--quiet", "name", "type", "members"});
    const std::size_t at = listed.find(stream);
    if (at == std::string::npos) return false;
    const std::string line = listed.substr(at, listed.find('\n', at) - at);
    return line.find("stream") != std::string::npos &&
           std::count(line.begin(), line.end(), '@') == 3;
  })) << cluster().ctl(PUBLISHING_NODE, {"list_queues", "--quiet", "name", "type", "members"});

  PacedPublisher publisher(PUBLISH_PERIOD, 36, cluster().url(PUBLISHING_NODE));
  ASSERT_TRUE(orvane.wait_for_alerts(5, 15s)) << orvane.capture() << log_.dump();
  struct Step {
    int node;
    bool kill;
    int next;
  };
  std::vector<double> recoveries;
  for (const Step step : {Step{1, false, 2}, Step{2, true, 3}}) {
    SCOPED_TRACE(fmt::format("node {} {}", step.node, step.kill ? "killed" : "stopped"));
    const std::size_t moves = log_.starting("INFO", "Moved to RabbitMQ node ").size();
    const std::size_t errors = log_.starting("ERROR", "Consumer error: ").size();
    stopped_ = step.node;
    auto taking_down = std::async(std::launch::async, [&] {
      if (step.kill) {
        cluster().kill_node(step.node);
      } else {
        cluster().stop_node(step.node);
      }
    });
    ASSERT_TRUE(eventually([&] { return log_.starting("ERROR", "Consumer error: ").size() > errors; },
                           30s))
        << log_.dump();
    const auto down_at = Clock::now();
    ASSERT_TRUE(log_.wait_for("INFO", "Moved to RabbitMQ node " + cluster().address(step.next),
                              20s))
        << log_.dump();
    EXPECT_EQ(log_.starting("INFO", "Moved to RabbitMQ node ").size(), moves + 1);
    const long at_reconnect = shown();
    ASSERT_TRUE(orvane.wait_for_alerts(at_reconnect + 1, 20s)) << orvane.capture() << log_.dump();
    recoveries.push_back(seconds_since(down_at));
    taking_down.get();
    cluster().start_node(step.node);
    stopped_ = 0;
    const long after_start = shown();
    ASSERT_TRUE(orvane.wait_for_alerts(after_start + 5, 20s)) << orvane.capture();
  }

  const std::uint64_t published = publisher.stop();
  const std::vector<std::string> confirmed = publisher.confirmed_stamps();
  const std::uint64_t lost = lost_of(confirmed);
  EXPECT_EQ(lost, 0U) << "published " << published << "\n" << log_.dump();
  std::uint64_t twice = 0;
  for (const auto& [stamp, count] : journal_stamp_counts(journal())) {
    if (count > 1) twice += static_cast<std::uint64_t>(count - 1);
  }
  EXPECT_EQ(twice, 0U) << log_.dump();
  record_reliability(
      {"RabbitMQ cluster", "history stream: the terminal's node stopped, then the next one killed",
       fmt::format("went on from the offset after the last alert taken, on another node's "
                   "replica, each time: {} lost and {} shown twice of {}",
                   lost, twice, published),
       *std::max_element(recoveries.begin(), recoveries.end()), lost, 0});
  orvane.terminal().send_keys({"q"});
  EXPECT_TRUE(orvane.ended_cleanly(10s)) << orvane.capture();
}

}  // namespace
}  // namespace orvane

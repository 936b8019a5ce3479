// Ending orvane while its WebSocket feed waits on a misbehaving network: the quit key during the
// reconnect wait and during a read stalled in the middle of a message ends the program at once;
// during a connection attempt whose upgrade never comes, the exit waits until the attempt ends.
// SIGTERM and SIGHUP in the middle of a burst end it cleanly too.
#include "fault_proxy.hpp"
#include "orvane_terminal.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "ws_peer_run.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::eventually;
using test::LoggedLine;

const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 5\nmax_alerts = 200000\naudio_alerts = false\n";
// How soon "at once" is: the half second a stalled server's Close answer is waited for, tmux's
// polling and the shell's report included.
constexpr auto AT_ONCE = 2s;

void expect_clean_end(const test::OrvaneTerminal& orvane) {
  const std::string screen = orvane.screen();
  EXPECT_NE(screen.find("Orvane stopped"), std::string::npos) << screen;
  EXPECT_TRUE(orvane.terminal_restored()) << screen;
  EXPECT_EQ(screen.find("┌─ ALERTS"), std::string::npos) << "the table was not blanked\n" << screen;
}

struct Rig {
  Rig() : peer(dir, endless()), proxy(peer.port()) {}
  static test::PacedPeer::Options endless() {
    test::PacedPeer::Options options;
    options.count = 100000;
    return options;
  }
  void start() { orvane.emplace("--websocket-url " + peer.url(proxy.port()), CONFIG); }

  test::TempDir dir;
  test::PacedPeer peer;
  test::FaultProxy proxy;
  std::optional<test::OrvaneTerminal> orvane;
};

TEST(QuitDuring, TheReconnectWaitEndsTheProgramAtOnce) {
  Rig rig;
  rig.proxy.refuse();
  rig.start();
  const LoggedLine refused{"ERROR", "WebSocket error: IO error: Connection refused (os error 111)"};
  ASSERT_TRUE(rig.orvane->wait_for_log(refused, 15s)) << rig.orvane->log_text();
  const auto status = rig.orvane->quit(AT_ONCE);
  EXPECT_EQ(status, 0) << rig.orvane->screen();
  expect_clean_end(*rig.orvane);
  EXPECT_EQ(rig.orvane->log_count({"INFO", "Reconnecting to WebSocket..."}), 0U);
  test::record_reliability({"WebSocket", "q pressed in the reconnect wait (server refusing)",
                            "ended at once with status 0", std::nullopt, 0, test::crashes(status)});
}

TEST(QuitDuring, AReadStalledInTheMiddleOfAMessageEndsTheProgramAtOnce) {
  Rig rig;
  rig.start();
  ASSERT_GE(rig.orvane->wait_for_count(5, 20s).value_or(0), 5U) << rig.orvane->screen();
  rig.proxy.stall(10);
  ASSERT_TRUE(eventually([&rig] { return rig.proxy.held() > 0; })) << "no message was split";
  const auto status = rig.orvane->quit(AT_ONCE);
  EXPECT_EQ(status, 0) << rig.orvane->screen();
  expect_clean_end(*rig.orvane);
  EXPECT_EQ(rig.orvane->log_count({"INFO", "Shutdown signal received, closing WebSocket"}), 1U)
      << rig.orvane->log_text();
  test::record_reliability({"WebSocket", "q pressed while a read is stalled mid-message",
                            "ended at once with status 0", std::nullopt, 0, test::crashes(status)});
}

// No step of a connection attempt watches the shutdown signal: a quit key while the upgrade
// hangs is acted on once the attempt fails, and then at once.
TEST(QuitDuring, AStalledUpgradeDelaysTheExitUntilTheAttemptEnds) {
  Rig rig;
  rig.proxy.stall();  // the upgrade request never reaches the server
  rig.start();
  ASSERT_TRUE(rig.orvane->wait_for_log(
      {"INFO", "Connecting to WebSocket: " + rig.peer.url(rig.proxy.port())}, 15s))
      << rig.orvane->log_text();
  ASSERT_TRUE(eventually([&rig] { return rig.proxy.held() > 0; })) << "no upgrade request came";
  rig.orvane->terminal().send_keys({"q"});
  EXPECT_EQ(rig.orvane->wait_exit(1s), std::nullopt) << "ended inside the connection attempt";
  rig.proxy.cut();
  const auto status = rig.orvane->wait_exit(AT_ONCE);
  EXPECT_EQ(status, 0) << rig.orvane->screen();
  expect_clean_end(*rig.orvane);
  EXPECT_EQ(rig.orvane->log_count({"INFO", "Reconnecting to WebSocket..."}), 0U);
  test::record_reliability({"WebSocket", "q pressed while the upgrade hangs",
                            "ended with status 0 once the attempt failed", std::nullopt, 0,
                            test::crashes(status)});
}

// A signal while a burst is being drawn: the shutdown wins over the stream that is always ready,
// the alerts still queued are not waited for, and the terminal comes back.
class SignalDuringBurst : public testing::TestWithParam<int> {};

TEST_P(SignalDuringBurst, EndsTheProgramCleanly) {
  const test::TempDir dir;
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py",
                         {"--scenario", "flood", "--record", record});
  test::OrvaneTerminal orvane(
      "--websocket-url ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts", CONFIG);
  ASSERT_GE(orvane.wait_for_count(2000, 30s).value_or(0), 2000U) << orvane.screen();
  ASSERT_GT(orvane.pid(), 0);
  ASSERT_EQ(::kill(orvane.pid(), GetParam()), 0);
  const auto status = orvane.wait_exit(5s);
  EXPECT_EQ(status, 0) << orvane.screen();
  expect_clean_end(orvane);
  EXPECT_EQ(orvane.log_count({"INFO", "Shutdown signal received"}), 1U) << orvane.log_text();
  EXPECT_EQ(orvane.log_count({"INFO", "Shutdown signal received, closing WebSocket"}), 1U);
  ASSERT_TRUE(peer.wait_exit(10s)) << "the peer never saw the Close frame";
  const auto lines = test::read_lines(record);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "closed 1005 ''"), lines.end());
  test::record_reliability({"WebSocket",
                            GetParam() == SIGTERM ? "SIGTERM during a flood of alerts"
                                                  : "SIGHUP during a flood of alerts",
                            "Close frame sent, ended with status 0", std::nullopt, 0,
                            test::crashes(status)});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBurst, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGTERM ? "Terminate" : "HangUp");
                         });

}  // namespace
}  // namespace orvane

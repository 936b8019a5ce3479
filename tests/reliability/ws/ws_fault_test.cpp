// The WebSocket feed in a real terminal while its connection fails: the server killed, the
// stream stalled in the middle of a message, the connection cut or reset without a Close frame,
// a message at and just over the client's size limit. After each fault the program still runs,
// the table is intact, the log says what happened, and alerts flow again.
#include "fault_proxy.hpp"
#include "orvane_terminal.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "terminal_expectations.hpp"
#include "ws_peer_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Direction;
using test::eventually;
using test::expect_intact;
using test::FaultProxy;
using test::LoggedLine;
using test::OrvaneTerminal;
using test::PacedPeer;
using test::seconds_since;

constexpr std::size_t ALERTS_PER_CONNECTION = 60;  // three seconds at 50 ms each
constexpr std::size_t MESSAGE_LIMIT =
    std::size_t{16} * 1024 * 1024;  // the WebSocket client's default
const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 5\nmax_alerts = 100000\naudio_alerts = false\n";
const LoggedLine CONNECTED{
    "INFO", "WebSocket connected (status: 101 Switching Protocols, TCP keepalive: enabled)"};
const LoggedLine RECONNECTING{"INFO", "Reconnecting to WebSocket..."};

PacedPeer::Options first_message_of(std::size_t size) {
  PacedPeer::Options options;
  options.first_size = size;
  return options;
}

// A server, the proxy in front of it and orvane connected through the proxy.
struct Rig {
  explicit Rig(PacedPeer::Options options = {})
      : peer(dir, std::move(options)),
        proxy(peer.port()),
        orvane("--websocket-url " + peer.url(proxy.port()), CONFIG) {}

  test::TempDir dir;
  PacedPeer peer;
  FaultProxy proxy;
  OrvaneTerminal orvane;
};

// Seconds from `since` until the status line counts more than `base` alerts.
std::optional<double> seconds_until_more_than(const OrvaneTerminal& orvane, std::size_t base,
                                              Clock::time_point since) {
  const auto seen = orvane.wait_for_count(base + 1, 20s);
  if (!seen || *seen <= base) return std::nullopt;
  return seconds_since(since);
}

// A fault that ends the connection: what is done, and the error line it must leave in the log.
struct LostConnection {
  const char* name;
  const char* fault;  // the reliability row's wording
  std::function<void(Rig&)> inflict;
  LoggedLine error;
};

void PrintTo(const LostConnection& lost, std::ostream* out) {
  *out << lost.name;
}

class ConnectionLost : public testing::TestWithParam<LostConnection> {};

// The connection goes while alerts flow; the feed logs why, waits, connects again, and the new
// connection's alerts are all drawn.
TEST_P(ConnectionLost, TheFeedReconnectsAndAlertsFlowAgain) {
  const LostConnection& fault = GetParam();
  Rig rig;
  ASSERT_GE(rig.orvane.wait_for_count(5, 20s).value_or(0), 5U) << rig.orvane.screen();

  fault.inflict(rig);
  const auto ended = Clock::now();
  ASSERT_TRUE(rig.orvane.wait_for_log(fault.error, 15s)) << rig.orvane.log_text();
  std::this_thread::sleep_for(300ms);  // what was on its way when the connection went
  const std::size_t base = rig.orvane.alert_count().value_or(0);
  expect_intact(rig.orvane);

  const auto recovery = seconds_until_more_than(rig.orvane, base, ended);
  ASSERT_TRUE(recovery) << rig.orvane.screen() << rig.orvane.log_text();
  const std::size_t expected = base + ALERTS_PER_CONNECTION;
  const std::size_t drawn = rig.orvane.wait_for_count(expected, 10s).value_or(0);
  EXPECT_EQ(drawn, expected) << rig.orvane.screen();
  expect_intact(rig.orvane);
  EXPECT_EQ(rig.orvane.log_count(RECONNECTING), 1U) << rig.orvane.log_text();
  EXPECT_EQ(rig.orvane.log_count(CONNECTED), 2U) << rig.orvane.log_text();

  const auto status = rig.orvane.quit(10s);
  EXPECT_EQ(status, 0) << rig.orvane.screen();
  EXPECT_TRUE(rig.orvane.terminal_restored()) << rig.orvane.screen();
  test::record_reliability({"WebSocket", fault.fault,
                            "logged the error, reconnected after the 5 s wait", *recovery,
                            expected > drawn ? expected - drawn : 0, test::crashes(status)});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectionLost,
    testing::Values(
        LostConnection{"ServerKilledAndRestarted",
                       "server killed (SIGKILL) and restarted",
                       [](Rig& rig) {
                         rig.peer.stop(SIGKILL);
                         rig.peer.restart();
                       },
                       {"ERROR", "WebSocket error: WebSocket stream ended"}},
        LostConnection{"CutWithoutCloseFrame",
                       "TCP connection closed without a Close frame",
                       [](Rig& rig) { rig.proxy.cut(); },
                       {"ERROR", "WebSocket error: WebSocket stream ended"}},
        LostConnection{
            "Reset",
            "TCP connection reset (RST)",
            [](Rig& rig) { rig.proxy.reset(); },
            {"ERROR", "WebSocket error: WebSocket receive error: Connection reset by peer"}},
        // Every bit of what the server sends flipped, until the client gives up the connection.
        LostConnection{"CorruptedFrames",
                       "bytes from the server corrupted",
                       [](Rig& rig) {
                         rig.proxy.corrupt(Direction::to_client);
                         eventually([&rig] {
                           return rig.orvane.log_text().find("WebSocket error") !=
                                  std::string::npos;
                         });
                         rig.proxy.resume();
                       },
                       {"ERROR",
                        "WebSocket error: WebSocket receive error: The WebSocket frame contained "
                        "an illegal opcode"}}),
    [](const testing::TestParamInfo<LostConnection>& param) { return param.param.name; });

// The server stops sending in the middle of a message and goes on later: the half message waits,
// the connection stays, and the rest of the stream arrives complete.
TEST(WsFault, AStallInTheMiddleOfAMessageLeavesTheConnectionUpAndLosesNothing) {
  Rig rig;
  ASSERT_GE(rig.orvane.wait_for_count(5, 20s).value_or(0), 5U) << rig.orvane.screen();
  rig.proxy.stall(10);  // the next frame's header and a few bytes of its text
  ASSERT_TRUE(eventually([&rig] { return rig.proxy.held() > 0; })) << "no message was split";
  const std::size_t stalled_at = rig.orvane.alert_count().value_or(0);
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(rig.orvane.alert_count(), stalled_at) << "an alert came through the stall";
  expect_intact(rig.orvane);

  rig.proxy.resume();
  const auto resumed = Clock::now();
  const auto recovery = seconds_until_more_than(rig.orvane, stalled_at, resumed);
  ASSERT_TRUE(recovery) << rig.orvane.screen();
  const std::size_t drawn = rig.orvane.wait_for_count(ALERTS_PER_CONNECTION, 10s).value_or(0);
  EXPECT_EQ(drawn, ALERTS_PER_CONNECTION) << rig.orvane.screen();
  expect_intact(rig.orvane);
  EXPECT_EQ(rig.orvane.log_count(CONNECTED), 1U) << rig.orvane.log_text();
  EXPECT_EQ(rig.orvane.log_text().find("WebSocket error"), std::string::npos)
      << rig.orvane.log_text();

  const auto status = rig.orvane.quit(10s);
  EXPECT_EQ(status, 0) << rig.orvane.screen();
  test::record_reliability({"WebSocket", "server stalled mid-message for 2 s",
                            "kept the connection, drew the rest in order", *recovery,
                            ALERTS_PER_CONNECTION - std::min(drawn, ALERTS_PER_CONNECTION),
                            test::crashes(status)});
}

// The feed sets no message size limit of its own; the WebSocket client's (16 MiB) holds. A
// message of exactly that size is read and drawn; one byte more fails the connection with close
// code 1009, and the next connection streams as before.
TEST(WsFault, AMessageOfTheSizeLimitIsDrawnAndOneByteMoreFailsOnlyThatConnection) {
  {
    Rig rig(first_message_of(MESSAGE_LIMIT));
    ASSERT_GE(rig.orvane.wait_for_count(ALERTS_PER_CONNECTION + 1, 30s).value_or(0),
              ALERTS_PER_CONNECTION + 1)
        << rig.orvane.screen();
    EXPECT_TRUE(rig.peer.recorded(fmt::format("sent_huge {}", MESSAGE_LIMIT)));
    EXPECT_EQ(rig.orvane.log_count(CONNECTED), 1U) << rig.orvane.log_text();
    EXPECT_EQ(rig.orvane.log_text().find("WebSocket error"), std::string::npos);
    expect_intact(rig.orvane);
    const auto status = rig.orvane.quit(10s);
    EXPECT_EQ(status, 0) << rig.orvane.screen();
    test::record_reliability({"WebSocket", "one message of 16 MiB (the client's limit)",
                              "read, decoded and drawn", std::nullopt, 0, test::crashes(status)});
  }
  Rig rig(first_message_of(MESSAGE_LIMIT + 1));
  const LoggedLine too_big{"ERROR",
                           "WebSocket error: WebSocket receive error: The WebSocket message "
                           "exceeded the locally configured limit"};
  ASSERT_TRUE(rig.orvane.wait_for_log(too_big, 20s)) << rig.orvane.log_text();
  const auto failed = Clock::now();
  EXPECT_TRUE(eventually([&rig] { return rig.peer.recorded("closed 1009 ''"); }))
      << "the client did not close with 1009 (message too big)";
  const auto recovery = seconds_until_more_than(rig.orvane, 0, failed);
  ASSERT_TRUE(recovery) << rig.orvane.screen();
  const std::size_t drawn = rig.orvane.wait_for_count(ALERTS_PER_CONNECTION, 10s).value_or(0);
  EXPECT_EQ(drawn, ALERTS_PER_CONNECTION);
  EXPECT_EQ(rig.orvane.screen().find(" HUGE "), std::string::npos);
  expect_intact(rig.orvane);
  const auto status = rig.orvane.quit(10s);
  EXPECT_EQ(status, 0) << rig.orvane.screen();
  test::record_reliability({"WebSocket", "one message of 16 MiB + 1 byte",
                            "closed with 1009, logged, reconnected", *recovery,
                            ALERTS_PER_CONNECTION - std::min(drawn, ALERTS_PER_CONNECTION),
                            test::crashes(status)});
}

}  // namespace
}  // namespace orvane

// The WebSocket feed in a real terminal under load and hostile input: a burst of 100,000 alerts,
// 100,000 undecodable texts among 1,000 alerts, JSON nested 10,000 levels deep, a text frame that
// is not UTF-8, and a storm of key presses. Counts are a tenth with reliability_short_form().
#include "orvane_terminal.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "terminal_expectations.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::expect_intact;
using test::LoggedLine;
using test::OrvaneTerminal;
using test::seconds_since;

const std::string PEER = std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py";
const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 10\nmax_alerts = 200000\naudio_alerts = false\n";

std::size_t scaled(std::size_t count) {
  return test::reliability_short_form() ? count / 10 : count;
}

std::string url_of(const test::PeerProcess& peer) {
  return "--websocket-url ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts";
}

// Quits; the crashes for the reliability row.
int quit(OrvaneTerminal& orvane) {
  const auto status = orvane.quit(15s);
  EXPECT_EQ(status, 0) << orvane.screen();
  EXPECT_TRUE(orvane.terminal_restored()) << orvane.screen();
  return test::crashes(status);
}

// The symbols `prefix`<count> down to `prefix`<count - shown + 1> are drawn, newest on top.
void expect_newest_on_top(const std::string& screen, const std::string& format, std::size_t count,
                          std::size_t shown) {
  std::size_t previous = 0;
  for (std::size_t i = count; i > count - shown; --i) {
    const std::string symbol = " " + fmt::format(fmt::runtime(format), i) + " ";
    const std::size_t at = screen.find(symbol);
    ASSERT_NE(at, std::string::npos) << "missing" << symbol << "\n" << screen;
    EXPECT_GT(at, previous) << symbol << " out of order\n" << screen;
    previous = at;
  }
}

TEST(WsLoad, AHundredThousandAlertsInOneBurstAreAllDrawnInOrder) {
  const std::size_t count = scaled(100000);
  const test::TempDir dir;
  test::PeerProcess peer(PEER, {"--scenario", "burst", "--count", std::to_string(count), "--record",
                                dir.path() + "/peer.record"});
  OrvaneTerminal orvane(url_of(peer), CONFIG);
  ASSERT_GE(orvane.wait_for_count(1, 30s).value_or(0), 1U) << orvane.screen();
  const auto first = Clock::now();
  const std::size_t drawn = orvane.wait_for_count(count, 120s).value_or(0);
  const double seconds = seconds_since(first);
  ASSERT_EQ(drawn, count) << orvane.screen();
  expect_newest_on_top(orvane.screen(), "B{:04d}", count, 10);
  expect_intact(orvane);
  const int crashes = quit(orvane);
  test::record_reliability({"WebSocket", fmt::format("burst of {} alerts", count),
                            fmt::format("all drawn in order, in {:.1f} s", seconds), std::nullopt,
                            count - drawn, crashes});
}

TEST(WsLoad, UndecodableTextsAmongAlertsAreEachLoggedOnceAndEveryAlertIsDrawn) {
  const std::size_t good = scaled(1000);
  const std::size_t bad = good * 100;
  const test::TempDir dir;
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(PEER, {"--scenario", "mixed", "--count", std::to_string(good),
                                "--bad-per-good", "100", "--record", record});
  OrvaneTerminal orvane(url_of(peer), CONFIG);
  const std::size_t drawn = orvane.wait_for_count(good, 120s).value_or(0);
  ASSERT_EQ(drawn, good) << orvane.screen();
  expect_newest_on_top(orvane.screen(), "M{:05d}", good, 10);
  expect_intact(orvane);

  // Each undecodable text is logged whole with its serial: every serial once, none twice.
  static const std::regex serial(R"(^Failed to parse WebSocket message: .* - .*bad-(\d+))");
  std::multiset<std::size_t> serials;
  for (const LoggedLine& line : orvane.log()) {
    std::smatch match;
    if (line.level == "WARN" && std::regex_search(line.text, match, serial)) {
      serials.insert(std::stoul(match[1].str()));
    }
  }
  EXPECT_EQ(serials.size(), bad);
  EXPECT_EQ(std::set<std::size_t>(serials.begin(), serials.end()).size(), bad) << "logged twice";
  EXPECT_EQ(serials.empty() ? 0 : *serials.begin(), 1U);
  EXPECT_EQ(serials.empty() ? 0 : *serials.rbegin(), bad);
  const int crashes = quit(orvane);
  test::record_reliability(
      {"WebSocket", fmt::format("{} undecodable texts among {} alerts", bad, good),
       "each logged once, every alert drawn", std::nullopt, good - drawn, crashes});
}

// JSON nested 10,000 levels deep (arrays as the data, objects in an unknown field) is refused
// with a warning each, without exhausting the stack; a text frame that is not UTF-8 fails the
// connection (the WebSocket rules), and the next connection streams again.
TEST(WsLoad, DeepNestingIsRefusedAndATextThatIsNotUtf8FailsOnlyItsConnection) {
  const test::TempDir dir;
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(PEER, {"--scenario", "hostile", "--depth", "10000", "--record", record});
  OrvaneTerminal orvane(url_of(peer), CONFIG);
  const LoggedLine not_utf8{"ERROR",
                            "WebSocket error: WebSocket receive error: The WebSocket frame payload "
                            "was not valid utf8"};
  ASSERT_TRUE(orvane.wait_for_log(not_utf8, 20s)) << orvane.log_text();
  const auto failed = Clock::now();
  ASSERT_TRUE(orvane.wait_for(" AFTER2 ", 20s)) << orvane.screen() << orvane.log_text();
  const double recovery = seconds_since(failed);
  const std::string screen = orvane.screen();
  EXPECT_EQ(screen.find(" AFTER "), std::string::npos) << "read past the broken frame";
  EXPECT_EQ(screen.find(" DEEP "), std::string::npos) << screen;
  expect_intact(orvane);
  std::size_t refused = 0;
  for (const LoggedLine& line : orvane.log()) {
    if (line.level == "WARN" && line.text.starts_with("Failed to parse WebSocket message: ")) {
      ++refused;
    }
  }
  EXPECT_EQ(refused, 2U) << "both deep texts are refused with one warning each";
  const int crashes = quit(orvane);
  test::record_reliability({"WebSocket", "JSON nested 10,000 levels deep",
                            "refused with a warning, no crash", std::nullopt, 0, crashes});
  test::record_reliability({"WebSocket", "text frame that is not UTF-8",
                            "connection failed and logged, reconnected", recovery, 0, crashes});
}

// Keys other than the quit keys, pressed as fast as tmux sends them while alerts arrive: nothing
// is echoed, the table stays intact, and q still ends the program.
TEST(WsLoad, AStormOfKeyPressesChangesNothing) {
  const std::size_t presses = scaled(5000);
  const test::TempDir dir;
  test::PeerProcess peer(PEER, {"--scenario", "flood", "--record", dir.path() + "/peer.record"});
  OrvaneTerminal orvane(url_of(peer), CONFIG);
  ASSERT_GE(orvane.wait_for_count(100, 30s).value_or(0), 100U) << orvane.screen();
  const std::vector<std::string> keys{"a",  "Up",    "Down", "Left", "Right", "PageUp", "Home",
                                      "F5", "Enter", "Tab",  "C-a",  "M-x",   "z",      "BSpace",
                                      "1",  "Space", "C-z",  "C-d",  "End",   "DC",     "F12"};
  std::vector<std::string> batch;
  for (std::size_t i = 0; i < presses; ++i) {
    batch.push_back(keys[i % keys.size()]);
    if (batch.size() == 250) {
      orvane.terminal().send_keys(batch);
      batch.clear();
    }
  }
  orvane.terminal().send_keys(batch);
  const std::size_t after_storm = orvane.alert_count().value_or(0);
  EXPECT_GT(orvane.wait_for_count(after_storm + 1, 10s).value_or(0), after_storm)
      << "alerts stopped";
  std::this_thread::sleep_for(500ms);
  expect_intact(orvane);
  const int crashes = quit(orvane);
  test::record_reliability({"WebSocket", fmt::format("{} key presses during a flood", presses),
                            "ignored; table intact, q still quits", std::nullopt, 0, crashes});
}

}  // namespace
}  // namespace orvane

// orvane in windows smaller than its table, in a real terminal (tmux): one steady table on the
// screen, none in the scrollback, lines cut at the edge, and the block following live resizes.
#include "orvane_in_tmux.hpp"
#include "peer_process.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::orvane_command;
using test::read_file;
using test::TempDir;
using test::TmuxSession;

// Alerts P00001, P00002, ... every `interval_ms`, from a real WebSocket peer.
test::PeerProcess paced_peer(const TempDir& dir, int count, int interval_ms) {
  return test::PeerProcess(
      std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py",
      {"--scenario", "paced", "--count", std::to_string(count), "--interval-ms",
       std::to_string(interval_ms), "--record", dir.path() + "/peer.record"});
}

std::string feed_args(const test::PeerProcess& peer) {
  return "--websocket-url ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts";
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Columns of a captured line: its code points (the table has no double-width characters).
std::size_t columns_of(std::string_view line) {
  std::size_t count = 0;
  for (const char byte : line) count += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
  return count;
}

std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Checks that `screen` holds exactly one table, whole and unbroken: one top border, one status
// border, and between them the column titles and `table_lines` framed lines, each as wide as the
// frame, which is 102 columns or closes at the window's last column.
void expect_one_table(const std::string& screen, std::size_t width, std::size_t table_lines) {
  SCOPED_TRACE("screen:\n" + screen);
  ASSERT_EQ(count_of(screen, "┌─ ALERTS"), 1U);
  ASSERT_EQ(count_of(screen, "└"), 1U);
  const std::vector<std::string> lines = split_lines(screen);
  std::size_t top = 0;
  while (!lines[top].starts_with("┌─ ALERTS")) ++top;
  std::size_t bottom = top;
  while (!lines[bottom].starts_with("└")) ++bottom;
  EXPECT_EQ(bottom - top - 1, table_lines + 1) << "column titles and table lines";
  const std::size_t frame = std::min<std::size_t>(width, 102);
  for (std::size_t i = top; i <= bottom; ++i) {
    EXPECT_EQ(columns_of(lines[i]), frame) << lines[i];
    if (i > top && i < bottom) {
      EXPECT_TRUE(lines[i].starts_with("│")) << lines[i];
      EXPECT_TRUE(lines[i].ends_with("│")) << "the right frame: " << lines[i];
    }
  }
  EXPECT_TRUE(lines[top].ends_with("┐")) << lines[top];
  EXPECT_TRUE(lines[bottom].ends_with("┘")) << lines[bottom];
  EXPECT_NE(lines[top + 1].find("SYMBOL"), std::string::npos);
}

// The default size of most terminal windows, with the example configuration (three standard
// lines): thirty alerts, each a redraw, leave one table on the screen and none in the scrollback.
TEST(SmallTerminal, EightyByTwentyFourShowsOneSteadyTable) {
  const TempDir dir;
  dir.write("orvane.toml", read_file(std::string(ORVANE_SOURCE_DIR) + "/orvane.toml.example"));
  test::PeerProcess peer = paced_peer(dir, 30, 50);
  TmuxSession terminal(orvane_command(dir, feed_args(peer)), 80, 24);
  ASSERT_TRUE(terminal.wait_for("30 alerts (standard)", 20s)) << terminal.capture();
  std::this_thread::sleep_for(1200ms);  // periodic redraws as well

  const std::string screen = terminal.capture();
  expect_one_table(screen, 80, 6);
  EXPECT_LT(screen.find("P00030"), screen.find("P00029")) << screen;
  EXPECT_EQ(terminal.capture_history().find("ALERTS"), std::string::npos)
      << terminal.capture_history();
  EXPECT_FALSE(terminal.wraps());

  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  EXPECT_TRUE(terminal.wraps());
  EXPECT_EQ(terminal.capture().find("ALERTS"), std::string::npos) << terminal.capture();
}

// The sample journal replayed at 80x24 and 60x20: the legend fits the window, one table whose
// frame closes at the last column, the cursor hidden while the table is live and shown again
// after q.
TEST(SmallTerminal, TheSampleJournalReadsWellInNarrowWindows) {
  for (const auto& [width, height] : {std::pair{80, 24}, std::pair{60, 20}}) {
    SCOPED_TRACE(fmt::format("{}x{}", width, height));
    const TempDir dir;
    dir.write("orvane.toml", read_file(std::string(ORVANE_SOURCE_DIR) + "/orvane.toml.example"));
    TmuxSession terminal(orvane_command(dir, "--replay " + std::string(ORVANE_SOURCE_DIR) +
                                                 "/docs/examples/sample-journal.jsonl --speed max"),
                         width, height);
    ASSERT_TRUE(terminal.wait_for("replay finished", 20s)) << terminal.capture();
    const std::string screen = terminal.capture();
    expect_one_table(screen, static_cast<std::size_t>(width), 6);
    for (const std::string& line : split_lines(screen)) {
      EXPECT_LE(columns_of(line), static_cast<std::size_t>(width)) << line;
    }
    // The legend's groups break between entries, not inside a word.
    EXPECT_NE(screen.find("M \u03bcSqueeze"), std::string::npos) << screen;
    EXPECT_FALSE(terminal.cursor_visible());
    terminal.send_keys({"q"});
    ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_TRUE(terminal.wraps());
  }
}

// Sixteen rows for a block of 24 (ten standard lines): five alerts are drawn, the frame stays
// whole, and a warning names both numbers once.
TEST(SmallTerminal, ShorterThanTheBlockDrawsFewerAlertsWithoutScrolling) {
  const TempDir dir;
  dir.write("orvane.toml",
            "[agent]\n[display]\ndisplay_lines = 10\ndisplay_mode = \"standard\"\n"
            "audio_alerts = false\n");
  test::PeerProcess peer = paced_peer(dir, 30, 50);
  TmuxSession terminal(orvane_command(dir, feed_args(peer)), 110, 16);
  ASSERT_TRUE(terminal.wait_for("30 alerts (standard)", 20s)) << terminal.capture();
  std::this_thread::sleep_for(1200ms);

  const std::string screen = terminal.capture();
  expect_one_table(screen, 110, 10);
  for (const char* shown : {"P00030", "P00026"}) {
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
  }
  EXPECT_EQ(screen.find("P00025"), std::string::npos) << screen;
  EXPECT_EQ(terminal.capture_history().find("ALERTS"), std::string::npos)
      << terminal.capture_history();
  EXPECT_NE(
      read_file("/tmp/orvane.log").find("Terminal has 16 rows: showing 5 of 10 display lines"),
      std::string::npos);
  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
}

// Live resizes while alerts keep arriving: after each, one table at the size that now fits, and
// redraws that add nothing to the scrollback (what tmux itself moves there when it rewraps or
// shrinks the window is its own); at the end the full block again.
TEST(SmallTerminal, LiveResizesKeepOneTableThatFits) {
  const TempDir dir;
  dir.write("orvane.toml",
            "[agent]\n[display]\ndisplay_lines = 10\ndisplay_mode = \"standard\"\n"
            "audio_alerts = false\nupdate_interval_ms = 200\n");
  test::PeerProcess peer = paced_peer(dir, 100000, 100);
  TmuxSession terminal(orvane_command(dir, feed_args(peer)), 120, 40);
  ASSERT_TRUE(terminal.wait_for("P00003", 20s)) << terminal.capture();
  expect_one_table(terminal.capture(), 120, 20);

  struct Step {
    int width;
    int height;
    std::size_t table_lines;
  };
  for (const Step& step : {Step{80, 40, 20}, Step{70, 40, 20}, Step{80, 16, 10}, Step{60, 9, 4},
                           Step{120, 16, 10}, Step{120, 40, 20}}) {
    SCOPED_TRACE(fmt::format("{}x{}", step.width, step.height));
    terminal.resize(step.width, step.height);
    std::this_thread::sleep_for(800ms);
    const int history = terminal.history_size();
    std::this_thread::sleep_for(1200ms);  // several alerts and periodic redraws
    expect_one_table(terminal.capture(), static_cast<std::size_t>(step.width), step.table_lines);
    EXPECT_EQ(terminal.history_size(), history) << "redraws scrolled";
  }
  EXPECT_FALSE(terminal.wraps());
  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  EXPECT_TRUE(terminal.wraps());
}

}  // namespace
}  // namespace orvane

// The journal and its replay with orvane in a real terminal (tmux): a WebSocket run journalled
// and replayed to the same table, a journal that survives SIGKILL in a burst, and the journal's
// failures: one that cannot be opened ends the start, one that fails later stops alone.
#include "journal/journal_line.hpp"
#include "orvane_terminal.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "reliability_record.hpp"
#include "screen_table.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::OrvaneTerminal;
using test::table_lines;

const std::string PEER = std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py";
const std::string CONFIG =
    "[agent]\n[display]\ndisplay_lines = 5\ndisplay_mode = \"standard\"\naudio_alerts = false\n";

std::string ws_url(std::uint16_t port) {
  return "ws://127.0.0.1:" + std::to_string(port) + "/api/ws/alerts";
}

// A WebSocket run of the stream scenario journalled to `journal`, until its last alert is drawn:
// the table's lines as it then stood, into `live`.
void journalled_stream_run(const test::TempDir& dir, const std::string& journal,
                           std::vector<std::string>& live) {
  test::PeerProcess peer(PEER, {"--scenario", "stream", "--record", dir.path() + "/record"});
  OrvaneTerminal orvane("--websocket-url " + ws_url(peer.port()) + " --journal " + journal, CONFIG);
  ASSERT_TRUE(orvane.wait_for(" LAST ", 20s)) << orvane.screen();
  live = table_lines(orvane.screen());
  EXPECT_EQ(orvane.quit(10s), 0);
}

// Alerts and a news update journalled live, then replayed at full speed: the same table, the
// news folded into its row as it was live.
TEST(Journal, AWebSocketRunReplaysToTheSameTable) {
  const test::TempDir dir;
  const std::string journal = dir.path() + "/day.jsonl";
  std::vector<std::string> live;
  ASSERT_NO_FATAL_FAILURE(journalled_stream_run(dir, journal, live));
  const auto lines = test::read_lines(journal);
  ASSERT_EQ(lines.size(), 3U) << test::read_file(journal);  // ABCD, its news, LAST
  for (const std::string& line : lines) {
    auto record = parse_journal_line(line);
    ASSERT_TRUE(record) << line;
    EXPECT_EQ(record->feed, "websocket");
  }

  OrvaneTerminal replay("--replay " + journal + " --speed max", CONFIG);
  ASSERT_TRUE(replay.wait_for("replay finished", 20s)) << replay.screen() << replay.log_text();
  EXPECT_EQ(table_lines(replay.screen()), live) << replay.screen();
  EXPECT_NE(replay.screen().find("Connection: replay of " + journal + " (speed max)"),
            std::string::npos)
      << replay.screen();
  EXPECT_EQ(replay.log_count({"INFO", "Using replay of " + journal}), 1U) << replay.log_text();
  const auto status = replay.quit(10s);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(replay.terminal_restored()) << replay.screen();
  test::record_reliability({"WebSocket", "a journalled run replayed from its journal at max speed",
                            "the same table, news folded in as live", std::nullopt, 0,
                            test::crashes(status)});
}

// Started again with the same journal, orvane opens with the table the last run left, before its
// feed has anything (here a server that is not there); --no-restore opens empty.
TEST(Journal, ARunStartedAgainOpensWithTheTableTheLastRunLeft) {
  const test::TempDir dir;
  const std::string journal = dir.path() + "/day.jsonl";
  std::vector<std::string> live;
  ASSERT_NO_FATAL_FAILURE(journalled_stream_run(dir, journal, live));
  const std::string nowhere = "--websocket-url ws://127.0.0.1:9/api/ws/alerts --journal " + journal;
  {
    OrvaneTerminal again(nowhere, CONFIG);
    ASSERT_TRUE(again.wait_for("2 restored", 20s)) << again.screen();
    EXPECT_EQ(table_lines(again.screen()), live) << again.screen();
    EXPECT_EQ(again.quit(10s), 0);
  }
  {
    OrvaneTerminal empty(nowhere + " --no-restore", CONFIG);
    ASSERT_TRUE(empty.wait_for(" 0 alerts ", 20s)) << empty.screen();
    EXPECT_EQ(empty.screen().find(" LAST "), std::string::npos) << empty.screen();
    EXPECT_EQ(empty.quit(10s), 0);
  }
  // The restored run journalled nothing again.
  EXPECT_EQ(test::read_lines(journal).size(), 3U) << test::read_file(journal);
}

// Every line in the file parses, and every alert drawn is in it.
TEST(Journal, SurvivesSigkillInABurst) {
  const test::TempDir dir;
  const std::string journal = dir.path() + "/burst.jsonl";
  test::PeerProcess peer(
      PEER, {"--scenario", "burst", "--count", "20000", "--record", dir.path() + "/record"});
  OrvaneTerminal orvane("--websocket-url " + ws_url(peer.port()) + " --journal " + journal,
                        "[agent]\n[display]\nmax_alerts = 100000\naudio_alerts = false\n");
  ASSERT_GE(orvane.wait_for_count(2000, 30s).value_or(0), 2000U) << orvane.screen();
  const int pid = orvane.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Killed, it cannot give the terminal back: no exit line can be read there, only its absence.
  ASSERT_TRUE(test::eventually([&] { return orvane.pid() == -1; })) << orvane.screen();
  const std::size_t drawn = orvane.alert_count().value_or(0);

  // A SIGKILL can stop the kernel in the middle of the last write (between two pages of it), so
  // the file may end in part of a line; every line before that is whole.
  std::vector<std::string> lines = test::read_lines(journal);
  if (!test::read_file(journal).ends_with('\n') && !lines.empty()) lines.pop_back();
  EXPECT_GE(lines.size(), drawn);
  std::size_t broken = 0;
  for (const std::string& line : lines) broken += parse_journal_line(line) ? 0 : 1;
  EXPECT_EQ(broken, 0U) << "whole lines cut or broken";
  test::record_reliability({"WebSocket", "SIGKILL in a burst of 20000 alerts, with a journal",
                            fmt::format("{} lines, every one whole; every alert drawn ({}) in them",
                                        lines.size(), drawn),
                            std::nullopt, drawn > lines.size() ? drawn - lines.size() : 0, 0});
}

TEST(Journal, AJournalThatCannotBeOpenedEndsTheStartWithTheReason) {
  const test::TempDir dir;
  const std::string target = dir.write("target", "");
  const std::string link = dir.path() + "/link.jsonl";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  OrvaneTerminal orvane("--websocket-url ws://127.0.0.1:9/api/ws/alerts --journal " + link, CONFIG);
  EXPECT_EQ(orvane.wait_exit(10s), 1) << orvane.screen();
  const std::string screen = orvane.screen();
  EXPECT_NE(screen.find("Error: Failed to open journal " + link +
                        ": Too many levels of symbolic links (os error 40)"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("ALERTS"), std::string::npos) << "the table was drawn\n" << screen;
  EXPECT_TRUE(orvane.terminal_restored()) << screen;
  test::record_reliability({"WebSocket", "journal path a symbolic link",
                            "start refused with the path and the reason, status 1", std::nullopt,
                            std::nullopt, 0});
}

// /dev/full refuses every write, as a full disk does: the journal stops, the table goes on.
TEST(Journal, AFullDiskStopsTheJournalAndNotTheTable) {
  const test::TempDir dir;
  test::PeerProcess peer(PEER, {"--scenario", "paced", "--count", "100", "--interval-ms", "20",
                                "--record", dir.path() + "/record"});
  OrvaneTerminal orvane("--websocket-url " + ws_url(peer.port()) + " --journal /dev/full", CONFIG);
  ASSERT_TRUE(orvane.wait_for("journal stopped", 20s)) << orvane.screen();
  const std::size_t before = orvane.alert_count().value_or(0);
  ASSERT_GE(orvane.wait_for_count(before + 10, 10s).value_or(0), before + 10) << orvane.screen();
  EXPECT_EQ(orvane.log_count({"ERROR",
                              "Journal stopped: cannot write to /dev/full: No space "
                              "left on device (os error 28)"}),
            1U)
      << orvane.log_text();
  const auto status = orvane.quit(10s);
  EXPECT_EQ(status, 0);
  test::record_reliability({"WebSocket", "journal on a full disk (/dev/full)",
                            "one ERROR, \"journal stopped\" shown, the table went on", std::nullopt,
                            0, test::crashes(status)});
}

}  // namespace
}  // namespace orvane

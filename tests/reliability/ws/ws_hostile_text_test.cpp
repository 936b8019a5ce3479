// Text from a WebSocket server that would drive the terminal: a symbol and a headline that set the
// window title, a keyword that clears the screen, a company name with a C1 CSI, and a message that
// does not decode carrying raw ESC and BEL. Each is drawn with U+FFFD in place of its control
// characters, the terminal keeps its title and its legend, and the log quotes the raw message
// escaped.
#include "hostile_text.hpp"
#include "orvane_terminal.hpp"
#include "peer_process.hpp"
#include "reliability_record.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono_literals;
namespace hostile = test::hostile;

TEST(WsHostileText, DrivesNeitherTheTerminalNorTheLog) {
  const test::TempDir dir;
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py",
                         {"--scenario", "hostile_text", "--record", record});
  test::OrvaneTerminal orvane(
      "--websocket-url ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts",
      "[agent]\n[display]\ndisplay_lines = 5\ndisplay_mode = \"standard\"\n");
  const std::string title = orvane.terminal().pane_title();

  ASSERT_TRUE(orvane.wait_for(" AFTER ", 20s)) << orvane.screen() << orvane.log_text();
  ASSERT_TRUE(orvane.wait_for(std::string(hostile::HEADLINE_DRAWN), 5s)) << orvane.screen();
  const bool screen_held =
      hostile::expect_terminal_unharmed(orvane.terminal(), title,
                                        {hostile::SYMBOL_DRAWN, hostile::COMPANY_DRAWN,
                                         hostile::HEADLINE_DRAWN, hostile::KEYWORD_DRAWN});
  const bool log_held = hostile::expect_log_unharmed(
      orvane.log_text(), " - " + std::string(hostile::UNDECODABLE_LOGGED));

  const auto status = orvane.quit(10s);
  EXPECT_EQ(status, 0) << orvane.screen();
  EXPECT_TRUE(orvane.terminal_restored()) << orvane.screen();
  test::record_reliability(
      {"WebSocket", "control sequences in an alert, in news and in an undecodable message",
       screen_held && log_held ? "drawn as U+FFFD, title and screen kept; logged escaped"
                               : "passed control characters to the terminal or the log",
       std::nullopt, 0, test::crashes(status)});
}

}  // namespace
}  // namespace orvane

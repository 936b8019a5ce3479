// The keys that drive the table, in a real terminal (tmux) while alerts flow from a WebSocket
// server: pause, scroll, filter, tier, watchlist, the key list, and quitting from each state.
#include "orvane_terminal.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "screen_table.hpp"
#include "temp_dir.hpp"
#include "ws_peer_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::OrvaneTerminal;
using test::PacedPeer;

// Tests start a FeedRun, wait until the screen counts the alerts they need, send keys, and compare
// captures of the screen with expected symbols or status text. The program redraws in its own
// time, so the effect of a key is polled for with wait_for or eventually before further checks
// read the screen. table_rows and symbols turn a capture into lists, newest alert first. The three
// display lines set here bound those lists: with twenty alerts the newest view is P00020, P00019,
// P00018.
const std::string COMPACT = "[agent]\n[display]\ndisplay_mode = \"compact\"\ndisplay_lines = 3\n";

// The alert lines of the table, top to bottom.
std::vector<std::string> table_rows(const std::string& screen) {
  std::vector<std::string> rows;
  for (const std::string& line : test::table_lines(screen)) {
    // The peer's symbols are P and five digits, so this matches up to P09999, well above the 1000
    // alerts of the longest run. Headings and the status lack the text and drop out.
    if (line.find(" P0") != std::string::npos) rows.push_back(line);
  }
  return rows;
}

// The symbols of the alert lines, top to bottom.
std::vector<std::string> symbols(const std::string& screen) {
  // The spaces around the group keep it to a whole column; match[1] is the symbol without them.
  // Static, so the pattern is compiled once although polling calls this many times.
  static const std::regex symbol(R"( (P\d{5}) )");
  std::vector<std::string> found;
  for (const std::string& row : table_rows(screen)) {
    std::smatch match;
    // A row without a symbol adds nothing, so the result can be shorter than table_rows and is
    // empty for a screen without alerts.
    if (std::regex_search(row, match, symbol)) found.push_back(match[1]);
  }
  return found;
}

// Gives FeedRun a complete Options value for its initializer list; fields not set here keep their
// defaults.
PacedPeer::Options peer_options(std::size_t count, std::chrono::milliseconds interval,
                                const std::string& tiers) {
  PacedPeer::Options options;
  options.count = count;
  options.interval = interval;
  options.tiers = tiers;
  return options;
}

// A peer of `count` alerts one each `interval`, and orvane on it.
struct FeedRun {
  FeedRun(std::size_t count, std::chrono::milliseconds interval,
          const std::string& config = COMPACT, const std::string& tiers = "A",
          const std::string& options = {})
      : peer(dir, peer_options(count, interval, tiers)),
        orvane("--websocket-url " + peer.url() + " " + options, config) {}

  // The order of these members matters: the peer is built with dir, and orvane's command line
  // needs the peer's URL. Destruction runs the other way, so orvane goes first and the directory
  // last.
  test::TempDir dir;
  PacedPeer peer;
  OrvaneTerminal orvane;
};

// Paused, the same rows stay while the count grows and tier A alerts still ring; resuming shows
// the newest.
TEST(TableKeys, APausedTableKeepsItsRowsWhileAlertsArriveAndRing) {
  FeedRun run(1000, 40ms,
              "[agent]\n[display]\ndisplay_mode = \"compact\"\ndisplay_lines = 3\n"
              "audio_alerts = true\n");
  ASSERT_GE(run.orvane.wait_for_count(5, 20s).value_or(0), 5U) << run.orvane.screen();
  const std::string bells = run.dir.path() + "/bells";
  run.orvane.terminal().record_bells(bells);
  run.orvane.terminal().send_keys({"p"});
  ASSERT_TRUE(run.orvane.wait_for("paused, ", 5s)) << run.orvane.screen();
  const std::vector<std::string> held = table_rows(run.orvane.screen());
  const std::size_t count = run.orvane.alert_count().value_or(0);
  ASSERT_GE(run.orvane.wait_for_count(count + 20, 10s).value_or(0), count + 20)
      << run.orvane.screen();
  EXPECT_TRUE(test::eventually([&] { return test::read_lines(bells).size() >= 20; }))
      << "the bell stopped while paused";

  const std::string later = run.orvane.screen();
  EXPECT_EQ(table_rows(later), held) << later;

  run.orvane.terminal().send_keys({"p"});
  ASSERT_TRUE(test::eventually([&] {
    return run.orvane.screen().find("paused") == std::string::npos;
  })) << run.orvane.screen();
  const auto newest = symbols(run.orvane.screen());
  ASSERT_FALSE(newest.empty());
  EXPECT_GT(newest.front(), symbols(later).front()) << run.orvane.screen();
  EXPECT_EQ(run.orvane.quit(10s), 0);
  EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
}

// The symbol of the row the cursor is on (drawn with ">" right after the frame); empty: none.
std::string selected(const std::string& screen) {
  static const std::regex cursor(std::string("\u2502") + R"(>\(.*? (P\d{5}) )");
  std::smatch match;
  return std::regex_search(screen, match, cursor) ? match[1].str() : std::string();
}

// The row cursor walks down to the eleventh alert, the view scrolling at its lower edge, a page
// up and back to following; every movement key goes the way it points.
TEST(TableKeys, TheRowCursorWalksTheTableAndHomeFollowsAgain) {
  FeedRun run(20, 5ms);
  ASSERT_GE(run.orvane.wait_for_count(20, 20s).value_or(0), 20U) << run.orvane.screen();
  std::vector<std::string> downs(10, "Down");
  run.orvane.terminal().send_keys(downs);
  ASSERT_TRUE(run.orvane.wait_for("paused, 0 new, 8-10 of 20", 5s)) << run.orvane.screen();
  EXPECT_EQ(symbols(run.orvane.screen()), (std::vector<std::string>{"P00013", "P00012", "P00011"}));
  EXPECT_EQ(selected(run.orvane.screen()), "P00011") << run.orvane.screen();
  run.orvane.terminal().send_keys({"PageUp"});
  ASSERT_TRUE(run.orvane.wait_for("paused, 0 new, 7-9 of 20", 5s)) << run.orvane.screen();
  EXPECT_EQ(selected(run.orvane.screen()), "P00014") << run.orvane.screen();
  run.orvane.terminal().send_keys({"Home"});
  ASSERT_TRUE(test::eventually([&] {
    return symbols(run.orvane.screen()) == std::vector<std::string>{"P00020", "P00019", "P00018"};
  })) << run.orvane.screen();
  EXPECT_EQ(selected(run.orvane.screen()), "") << run.orvane.screen();
  EXPECT_EQ(run.orvane.quit(10s), 0);
}

// While alerts flow, Down selects the newest and pauses, and the selection stays on that alert
// while twenty more arrive.
TEST(TableKeys, TheSelectionStaysOnItsAlertWhileAlertsArrive) {
  FeedRun run(1000, 40ms);
  ASSERT_GE(run.orvane.wait_for_count(5, 20s).value_or(0), 5U) << run.orvane.screen();
  run.orvane.terminal().send_keys({"Down"});
  ASSERT_TRUE(run.orvane.wait_for("paused, ", 5s)) << run.orvane.screen();
  const std::string first = run.orvane.screen();
  const std::string chosen = selected(first);
  ASSERT_FALSE(chosen.empty()) << first;
  EXPECT_EQ(symbols(first).front(), chosen) << "the newest row is selected\n" << first;
  const std::size_t count = run.orvane.alert_count().value_or(0);
  ASSERT_GE(run.orvane.wait_for_count(count + 20, 10s).value_or(0), count + 20)
      << run.orvane.screen();
  EXPECT_EQ(selected(run.orvane.screen()), chosen) << run.orvane.screen();
  EXPECT_EQ(run.orvane.quit(10s), 0);
  EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
}

// c copies the newest alert's symbol, or the selected one's: through tmux's clipboard with OSC 52
// by default, or into a copy command's input. The status line says which symbol went.
TEST(TableKeys, CCopiesTheNewestSymbolToTheClipboardOrTheCommand) {
  static const std::regex copied(R"(copied (P\d{5}))");
  auto copied_symbol = [](OrvaneTerminal& orvane) {
    std::string symbol;
    test::eventually([&] {
      const std::string screen = orvane.screen();
      std::smatch match;
      if (!std::regex_search(screen, match, copied)) return false;
      symbol = match[1];
      return true;
    });
    return symbol;
  };
  {
    FeedRun run(20, 5ms);
    ASSERT_GE(run.orvane.wait_for_count(20, 20s).value_or(0), 20U) << run.orvane.screen();
    run.orvane.terminal().accept_clipboard();
    run.orvane.terminal().send_keys({"c"});
    EXPECT_EQ(copied_symbol(run.orvane), "P00020") << run.orvane.screen();
    EXPECT_TRUE(test::eventually([&] { return run.orvane.terminal().newest_buffer() == "P00020"; }))
        << run.orvane.terminal().newest_buffer();
    // With a row selected, its symbol goes.
    run.orvane.terminal().send_keys({"Down", "Down", "c"});
    EXPECT_TRUE(run.orvane.wait_for("copied P00019", 5s)) << run.orvane.screen();
    EXPECT_TRUE(test::eventually([&] { return run.orvane.terminal().newest_buffer() == "P00019"; }))
        << run.orvane.terminal().newest_buffer();
    EXPECT_EQ(run.orvane.quit(10s), 0);
  }
  {
    const test::TempDir dir;
    const std::string clipboard = dir.path() + "/clipboard";
    FeedRun run(20, 5ms, COMPACT + "copy_command = [\"tee\", \"" + clipboard + "\"]\n");
    ASSERT_GE(run.orvane.wait_for_count(20, 20s).value_or(0), 20U) << run.orvane.screen();
    run.orvane.terminal().send_keys({"/", "P0001", "Enter", "c"});
    EXPECT_EQ(copied_symbol(run.orvane), "P00019") << run.orvane.screen();
    EXPECT_TRUE(test::eventually([&] { return test::read_file(clipboard) == "P00019"; }))
        << test::read_file(clipboard);
    EXPECT_EQ(run.orvane.quit(10s), 0);
    EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
  }
}

// What the peer's evaluation of alert `number` shows on its card (see the peer's evaluation()).
std::vector<std::string> card_evaluation(int number) {
  static const char* const recommendations[] = {"TAKE", "CAUTION", "PASS"};
  return {
      fmt::format("Recommendation     {}", recommendations[number % 3]),
      fmt::format("Confidence         {:.1f}%", 50.0 + number % 50),
      fmt::format("Win rate           {:.1f}% of {} past alerts", 30.0 + number % 40, 100 + number),
      fmt::format("Reasoning          First reason of alert {}", number),
      fmt::format("                   Second reason of alert {}", number),
  };
}

// The symbol in the card's headline (its first line); empty when no card is shown.
std::string card_symbol(const std::string& screen) {
  static const std::regex headline(R"(^(P\d{5})  H HOD Break  tier A )");
  std::smatch match;
  return std::regex_search(screen, match, headline) ? match[1].str() : std::string();
}

int number_of(const std::string& symbol) {
  return std::stoi(symbol.substr(1));
}

// While alerts flow: Down selects the newest, Enter shows its card with the evaluation the peer
// sent, n steps to the next older, Escape goes back to the table with that alert selected, c on a
// card copies its symbol, and q from the card quits with the terminal restored.
TEST(TableKeys, TheCardShowsTheWholeAlertAndEscapeGoesBack) {
  FeedRun run(1000, 40ms);
  auto& terminal = run.orvane.terminal();
  ASSERT_GE(run.orvane.wait_for_count(5, 20s).value_or(0), 5U) << run.orvane.screen();
  terminal.send_keys({"Down"});
  ASSERT_TRUE(run.orvane.wait_for("paused, ", 5s)) << run.orvane.screen();
  const std::string chosen = selected(run.orvane.screen());
  ASSERT_FALSE(chosen.empty()) << run.orvane.screen();

  terminal.send_keys({"Enter"});
  ASSERT_TRUE(run.orvane.wait_for("Evaluation", 5s)) << run.orvane.screen();
  std::string card = run.orvane.screen();
  EXPECT_TRUE(terminal.alternate_screen());
  EXPECT_EQ(card_symbol(card), chosen) << card;
  for (const std::string& line : card_evaluation(number_of(chosen))) {
    EXPECT_NE(card.find("  " + line + "\n"), std::string::npos) << line << "\n" << card;
  }
  EXPECT_NE(card.find("Price              $4.25"), std::string::npos) << card;
  EXPECT_NE(card.find("Volume             1,250,000 (1.2M)"), std::string::npos) << card;

  const int before = number_of(chosen);
  terminal.send_keys({"n"});
  const std::string older = fmt::format("P{:05}", before - 1);
  ASSERT_TRUE(test::eventually([&] { return card_symbol(run.orvane.screen()) == older; }))
      << run.orvane.screen();
  card = run.orvane.screen();
  for (const std::string& line : card_evaluation(before - 1)) {
    EXPECT_NE(card.find("  " + line + "\n"), std::string::npos) << line << "\n" << card;
  }

  terminal.send_keys({"Escape"});
  ASSERT_TRUE(run.orvane.wait_for("ALERTS", 5s)) << run.orvane.screen();
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_EQ(selected(run.orvane.screen()), older) << run.orvane.screen();
  EXPECT_TRUE(test::screen_problems(run.orvane.screen()).empty()) << run.orvane.screen();

  terminal.accept_clipboard();
  terminal.send_keys({"i", "c"});
  EXPECT_TRUE(run.orvane.wait_for("copied " + older, 5s)) << run.orvane.screen();
  EXPECT_TRUE(test::eventually([&] { return terminal.newest_buffer() == older; }))
      << terminal.newest_buffer();
  EXPECT_EQ(card_symbol(run.orvane.screen()), older) << run.orvane.screen();
  EXPECT_EQ(run.orvane.quit(10s), 0);
  EXPECT_FALSE(terminal.alternate_screen());
  EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
}

// Tiers A, B, C in turn; the watchlist holds P00004 and P00007.
TEST(TableKeys, FilterTierWatchlistAndTheKeyList) {
  FeedRun run(30, 5ms, COMPACT, "ABC", "--watch P00004,p00007");
  ASSERT_GE(run.orvane.wait_for_count(30, 20s).value_or(0), 30U) << run.orvane.screen();
  auto shows = [&](const std::vector<std::string>& expected) {
    return test::eventually([&] { return symbols(run.orvane.screen()) == expected; });
  };
  auto& terminal = run.orvane.terminal();

  terminal.send_keys({"/", "P0001", "Enter"});
  EXPECT_TRUE(shows({"P00019", "P00018", "P00017"})) << run.orvane.screen();
  EXPECT_NE(run.orvane.screen().find("filter P0001"), std::string::npos);
  terminal.send_keys({"/", "Enter"});
  EXPECT_TRUE(shows({"P00030", "P00029", "P00028"})) << run.orvane.screen();
  EXPECT_EQ(terminal.capture_with_attributes().find("\x1b[7m"), std::string::npos)
      << "a row off the watchlist is marked";

  terminal.send_keys({"t"});  // P00030 is tier C
  EXPECT_TRUE(shows({"P00029", "P00028", "P00026"})) << run.orvane.screen();
  terminal.send_keys({"t", "t"});
  EXPECT_TRUE(shows({"P00030", "P00029", "P00028"})) << run.orvane.screen();

  terminal.send_keys({"w"});
  EXPECT_TRUE(shows({"P00007", "P00004"})) << run.orvane.screen();
  // tmux writes the reverse attribute and the colour as sequences of its own, in its order.
  const std::string coloured = terminal.capture_with_attributes();
  for (const char* watched : {"P00007", "P00004"}) {
    const std::regex marked(std::string(R"(\x1b\[7m(\x1b\[[0-9;]*m)*)") + watched);
    EXPECT_TRUE(std::regex_search(coloured, marked)) << watched << "\n" << coloured;
  }

  terminal.send_keys({"?"});
  EXPECT_TRUE(run.orvane.wait_for("Keys (any key closes this list)", 5s)) << run.orvane.screen();
  terminal.send_keys({"x"});
  EXPECT_TRUE(shows({"P00007", "P00004"})) << run.orvane.screen();

  // In the prompt q is typed and Escape only closes it.
  terminal.send_keys({"/", "q"});
  EXPECT_TRUE(run.orvane.wait_for("Filter symbols: q_", 5s)) << run.orvane.screen();
  terminal.send_keys({"Escape"});
  EXPECT_TRUE(shows({"P00007", "P00004"})) << run.orvane.screen();
  EXPECT_NE(run.orvane.pid(), -1) << "the prompt's q or Escape ended the program";
  EXPECT_EQ(run.orvane.screen().find("Filter symbols"), std::string::npos);
  EXPECT_EQ(run.orvane.quit(10s), 0);
  EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
}

// One case: the keys into a state, the status text that proves it was reached, and the key that
// must quit from it.
struct QuitFrom {
  const char* name;
  std::vector<std::string> into;  // the keys that lead to the state
  std::string shown;              // what the status shows in it
  std::string quit_key;
};

// GoogleTest finds this through the namespace of QuitFrom and prints the name in reports instead
// of the raw bytes of the struct.
void PrintTo(const QuitFrom& c, std::ostream* out) {
  *out << c.name;
}

// The row cursor taken four rows down: the view has scrolled one alert.
const std::vector<std::string> SCROLLED{"Down", "Down", "Down", "Down"};

class QuitKeys : public testing::TestWithParam<QuitFrom> {};

TEST_P(QuitKeys, EndTheProgramAndRestoreTheTerminal) {
  const QuitFrom& c = GetParam();
  FeedRun run(5, 5ms);
  ASSERT_GE(run.orvane.wait_for_count(5, 20s).value_or(0), 5U) << run.orvane.screen();
  run.orvane.terminal().send_keys(c.into);
  ASSERT_TRUE(run.orvane.wait_for(c.shown, 5s)) << run.orvane.screen();
  run.orvane.terminal().send_keys({c.quit_key});
  EXPECT_EQ(run.orvane.wait_exit(10s), 0) << run.orvane.screen();
  EXPECT_TRUE(run.orvane.terminal_restored()) << run.orvane.screen();
}

INSTANTIATE_TEST_SUITE_P(
    States, QuitKeys,
    testing::Values(QuitFrom{"PausedQ", {"p"}, "paused, 0 new, 1-3 of 5", "q"},
                    QuitFrom{"PausedEscape", {"p"}, "paused, 0 new, 1-3 of 5", "Escape"},
                    QuitFrom{"PausedCtrlC", {"p"}, "paused, 0 new, 1-3 of 5", "C-c"},
                    QuitFrom{"ScrolledQ", SCROLLED, "paused, 0 new, 2-4 of 5", "q"},
                    QuitFrom{"ScrolledEscape", SCROLLED, "paused, 0 new, 2-4 of 5", "Escape"},
                    QuitFrom{"ScrolledCtrlC", SCROLLED, "paused, 0 new, 2-4 of 5", "C-c"},
                    QuitFrom{"FilteredQ", {"/", "P0000", "Enter"}, "filter P0000", "q"},
                    QuitFrom{"FilteredEscape", {"/", "P0000", "Enter"}, "filter P0000", "Escape"},
                    QuitFrom{"FilteredCtrlC", {"/", "P0000", "Enter"}, "filter P0000", "C-c"},
                    QuitFrom{"PromptCtrlC", {"/", "P0"}, "Filter symbols: P0_", "C-c"}),
    [](const testing::TestParamInfo<QuitFrom>& param) { return param.param.name; });

}  // namespace
}  // namespace orvane

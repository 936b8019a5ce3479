// Desktop notifications and colour control in real terminals: the raw bytes of a pseudo-terminal
// (what a terminal would act on), tmux's passthrough to the terminal outside it, and the screen
// tmux keeps when colours are off.

#include "orvane_terminal.hpp"
#include "polling.hpp"
#include "private_log.hpp"
#include "process.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"
#include "ws_peer_run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::PacedPeer;

const std::string CONFIG = "[agent]\n[display]\ndisplay_mode = \"compact\"\ndisplay_lines = 3\n";

// The variables that tell which terminal this is, cleared so that the test's own terminal does
// not leak into the run; `environment` then sets what the case needs.
std::string clean_terminal(const std::string& environment) {
  return "env -u TMUX -u KITTY_WINDOW_ID -u WT_SESSION -u TERM_PROGRAM TERM=xterm-256color "
         "NO_COLOR=1 " +
         environment;
}

PacedPeer::Options alerts(std::size_t count, std::chrono::milliseconds interval) {
  PacedPeer::Options options;
  options.count = count;
  options.interval = interval;
  options.tiers = "A";
  return options;
}

// orvane on a paced peer in a pseudo-terminal of its own.
struct PtyRun {
  PtyRun(std::size_t count, std::chrono::milliseconds interval, const std::string& options,
         const std::string& environment = {})
      : peer(dir, alerts(count, interval)),
        pty(
            [&] {
              dir.write("orvane.toml", CONFIG);
              return "cd " + dir.path() + " && " + clean_terminal(environment) + " " +
                     test::with_private_log(dir) + " " + test::binary_path("orvane") +
                     " --websocket-url " + peer.url() + " " + options + "; echo EXIT=$?; sleep 600";
            }(),
            120, 40) {}

  bool wait_for_count(std::size_t count) const {
    return pty.wait_for(" - " + std::to_string(count) + " alerts (compact) - ", 30s);
  }
  std::string quit() {
    pty.type("q");
    EXPECT_TRUE(pty.wait_for("EXIT=0", 10s)) << pty.output();
    return pty.output();
  }

  test::TempDir dir;
  PacedPeer peer;
  test::PtySession pty;
};

// Every notification sequence of any kind in `bytes`, and every tmux passthrough.
std::vector<std::string> notifications(const std::string& bytes) {
  static const std::regex any(
      "\x1b\\](9|777|99);[^\x07\x1b]*(\x07|\x1b\\\\)|\x1bPtmux;[^\x07]*?\x1b\\\\(?!\x1b)");
  std::vector<std::string> found;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), any), end; it != end; ++it) {
    found.push_back(it->str());
  }
  return found;
}

// The end of a redraw: the status line's bottom-right corner, the reset, the line end, and the
// end of the synchronized update the redraw is sent as.
constexpr std::string_view FRAME_END = "\xe2\x94\x98\x1b[0m\n\x1b[?2026l";

struct KindCase {
  const char* name;
  std::string options;
  std::string environment;
  std::string expected;  // a regular expression of the whole notification
};

TEST(Notify, ATierAAlertGivesOneSequenceOfTheChosenKindAfterARedraw) {
  const std::string body = R"(A P00001 [A-Za-z ]+ [0-9]+\.[0-9][0-9])";
  const std::vector<KindCase> cases = {
      {"osc9", "--notify osc9", "", "\x1b\\]9;orvane: " + body + "\x07"},
      {"auto in WezTerm", "--notify auto", "TERM_PROGRAM=WezTerm",
       "\x1b\\]9;orvane: " + body + "\x07"},
      {"auto in Windows Terminal", "--notify auto", "WT_SESSION=7f3c",
       "\x1b\\]777;notify;orvane;" + body + "\x07"},
      {"auto in kitty", "--notify auto", "KITTY_WINDOW_ID=1",
       "\x1b\\]99;i=1:d=0;orvane\x1b\\\\\x1b\\]99;i=1:d=1:p=body;" + body + "\x1b\\\\"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run(1, 10ms, c.options, c.environment);
    ASSERT_TRUE(run.wait_for_count(1)) << run.pty.output();
    ASSERT_TRUE(run.pty.wait_for("orvane", 10s));
    // Long enough for a second notification to show if the pacer let one through.
    std::this_thread::sleep_for(2500ms);
    const std::string bytes = run.quit();
    const std::string_view seen = bytes;
    std::size_t at = seen.find("\x1b]");
    std::size_t count = 0;
    for (std::size_t from = 0; (from = seen.find("\x1b]", from)) != std::string_view::npos;
         from += 2) {
      if (seen.substr(from).starts_with("\x1b]99;i=1:d=1")) continue;  // kitty's second chunk
      ++count;
    }
    EXPECT_EQ(count, 1U) << bytes;
    ASSERT_NE(at, std::string_view::npos);
    EXPECT_TRUE(seen.substr(0, at).ends_with(FRAME_END)) << "not right after a redraw";
    std::cmatch match;
    EXPECT_TRUE(std::regex_search(bytes.data() + at, bytes.data() + bytes.size(), match,
                                  std::regex(c.expected)) &&
                match.position(0) == 0)
        << bytes.substr(at, 120);
  }
}

// The number of alerts a notification tells: 1, or the fold's "and N more" plus its first.
std::size_t alerts_told(const std::string& notification) {
  static const std::regex folded(R"( and ([0-9]+) more)");
  std::smatch match;
  return std::regex_search(notification, match, folded) ? std::stoul(match[1]) + 1 : 1;
}

TEST(Notify, ABurstGivesAFewThatTellEveryAlert) {
  PtyRun run(400, 4ms, "--notify osc9");
  ASSERT_TRUE(run.wait_for_count(400)) << run.pty.output().size();
  // The last fold goes with the first redraw 2 s after the one before it.
  std::size_t told = 0;
  std::vector<std::string> shown;
  test::eventually(
      [&] {
        shown = notifications(run.pty.output());
        told = 0;
        for (const std::string& n : shown) told += alerts_told(n);
        return told >= 400;
      },
      10s);
  const std::string bytes = run.quit();
  EXPECT_EQ(told, 400U);
  EXPECT_GE(shown.size(), 2U);
  EXPECT_LE(shown.size(), 4U) << "400 alerts in about 1.6 s";
  for (const std::string& n : shown) {
    EXPECT_TRUE(n.starts_with("\x1b]9;orvane: ")) << n;
    const std::size_t at = bytes.find(n);
    EXPECT_TRUE(std::string_view(bytes).substr(0, at).ends_with(FRAME_END)) << n;
  }
}

TEST(Notify, OffOrAnUnknownTerminalGivesNone) {
  for (const char* options : {"", "--notify off", "--notify auto"}) {
    SCOPED_TRACE(options);
    PtyRun run(30, 5ms, options);
    ASSERT_TRUE(run.wait_for_count(30)) << run.pty.output();
    const std::string bytes = run.quit();
    EXPECT_EQ(bytes.find("\x1b]"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1bP"), std::string::npos);
  }
}

std::string unique_tmux_socket() {
  static std::atomic<int> counter{100};
  return "orvane-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// orvane in tmux in a pseudo-terminal: tmux unwraps the passthrough and writes the notification
// itself to the terminal outside it.
TEST(Notify, TmuxPassesTheWrappedSequenceToTheOuterTerminal) {
  test::TempDir dir;
  PacedPeer peer(dir, alerts(1, 10ms));
  dir.write("orvane.toml", CONFIG);
  const std::string conf = dir.write("tmux.conf", "set -g allow-passthrough on\n");
  const std::string socket = unique_tmux_socket();
  const std::string inner = "cd " + dir.path() + " && " + test::with_private_log(dir) + " " +
                            test::binary_path("orvane") + " --websocket-url " + peer.url() +
                            " --notify osc9; sleep 600";
  {
    test::PtySession outer(clean_terminal("") + " /usr/bin/tmux -L " + socket + " -f " + conf +
                               " new-session '" + inner + "'",
                           120, 40);
    EXPECT_TRUE(outer.wait_for("\x1b]9;orvane: A P00001 ", 30s)) << outer.output();
    const std::string bytes = outer.output();
    EXPECT_EQ(bytes.find("\x1bPtmux;"), std::string::npos) << "tmux passed the wrapping on";
    test::run_process({"/usr/bin/tmux", "-L", socket, "kill-server"});
  }
}

// A block of a size whose redraws would pile up in the scrollback if any of them did not go back
// to its place.
const std::string TALL = "[agent]\n[display]\ndisplay_mode = \"compact\"\ndisplay_lines = 20\n";

// What tmux keeps of the screen with its attributes: colours set by the program show up as SGR
// colour sequences of tmux's own. tmux follows every reset with its default colours (39, 49),
// which set none.
bool has_colour(const std::string& screen) {
  static const std::regex colour(R"(\x1b\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m])");
  return std::regex_search(screen, colour);
}

TEST(Colour, NoColorDrawsOneTableInPlaceWithoutAnyColour) {
  for (const char* options : {"", "--color never"}) {
    SCOPED_TRACE(options);
    test::TempDir dir;
    PacedPeer peer(dir, [] {
      PacedPeer::Options o = alerts(80, 20ms);
      o.tiers = "ABC";
      return o;
    }());
    // The terminal runs carry NO_COLOR=1 already; --color never asks the same of a file.
    test::OrvaneTerminal orvane("--websocket-url " + peer.url() + " " + options, TALL);
    ASSERT_GE(orvane.wait_for_count(80, 30s).value_or(0), 80U) << orvane.screen();
    const std::string screen = orvane.terminal().capture_with_attributes();
    EXPECT_FALSE(has_colour(screen)) << screen;
    EXPECT_NE(screen.find("\x1b[1m"), std::string::npos) << "the title is no longer bold";
    const std::string text = orvane.screen();
    std::size_t tables = 0;
    for (std::size_t at = 0; (at = text.find("\xe2\x94\x8c", at)) != std::string::npos; ++at) {
      ++tables;
    }
    EXPECT_EQ(tables, 1U) << text;
    EXPECT_EQ(orvane.terminal().history_size(), 0) << orvane.terminal().capture_history();
    EXPECT_EQ(orvane.quit(10s), 0);
  }
}

TEST(Colour, ColourAlwaysWinsOverNoColor) {
  test::TempDir dir;
  PacedPeer peer(dir, alerts(5, 20ms));
  test::OrvaneTerminal orvane("--websocket-url " + peer.url() + " --color always", TALL);
  ASSERT_GE(orvane.wait_for_count(5, 30s).value_or(0), 5U) << orvane.screen();
  EXPECT_TRUE(has_colour(orvane.terminal().capture_with_attributes()));
  EXPECT_EQ(orvane.quit(10s), 0);
}

}  // namespace
}  // namespace orvane

// orvane in a real terminal (tmux): what the trader sees, the keys that end it, and the terminal
// it leaves behind.
#include "orvane_in_tmux.hpp"
#include "peer_process.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "process_memory.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <string>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::orvane_command;
using test::read_file;
using test::TempDir;
using test::TmuxSession;

constexpr int WIDTH = 120;
constexpr int HEIGHT = 50;

// A test killed on its time-out leaves its tmux server and the program in it running; the next
// session to start shuts down such servers (their test process is gone), never a live test's.
TEST(Terminal, ServersLeftByEndedTestsAreShutDownByTheNextTest) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string left = "orvane-e2e-" + std::to_string(ended) + "-0";
  const std::string alive = "orvane-e2e-" + std::to_string(::getppid()) + "-999";
  for (const std::string& name : {left, alive}) {
    ASSERT_EQ(test::run_process({"/usr/bin/tmux", "-L", name, "-f", "/dev/null", "new-session",
                                 "-d", "sleep 600"})
                  .exit_status,
              0);
  }
  auto has_server = [](const std::string& name) {
    return test::run_process({"/usr/bin/tmux", "-L", name, "has-session"}).exit_status == 0;
  };
  // No check that `left` is up before the session starts: a test starting its own session at the
  // same moment (ctest -j) may shut it down first, as it should.

  const TmuxSession session("sleep 5", 40, 10);
  EXPECT_FALSE(has_server(left));
  EXPECT_TRUE(has_server(alive));
  test::run_process({"/usr/bin/tmux", "-L", alive, "kill-server"});
}

TEST(Terminal, ShowsStreamedAlertsAndQuitsCleanlyOnQ) {
  const TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_lines = 3\n");
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py",
                         {"--scenario", "stream", "--record", record});
  const std::string key = "e2e-key-" + std::to_string(::getpid());
  const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts";

  TmuxSession terminal(orvane_command(dir, "--websocket-url " + url + " --api-key " + key), WIDTH,
                       HEIGHT);
  ASSERT_TRUE(terminal.wait_for("2 alerts (standard)", 20s)) << terminal.capture();
  const std::string screen = terminal.capture();
  for (const char* expected : {"Starting Orvane", "Config: orvane.toml",
                               "Alert Types:", "Quality Tiers:", "NEWS = Breaking News Keywords",
                               "┌─ ALERTS ", "(ALRT)      T SYMBOL", " LAST ", " ABCD ",
                               " $4.25   +8.97", ">> Breaking news available", "fda"}) {
    EXPECT_NE(screen.find(expected), std::string::npos) << "missing " << expected << "\n" << screen;
  }
  EXPECT_NE(screen.find("Connection: WebSocket (" + url + " (with auth))"), std::string::npos)
      << screen;
  // Newest first: LAST is drawn above ABCD.
  EXPECT_LT(screen.find(" LAST "), screen.find(" ABCD ")) << screen;

  terminal.send_keys({"Up"});
  terminal.send_keys({"Left"});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(terminal.capture().find("Orvane stopped"), std::string::npos) << terminal.capture();

  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  const std::string after = terminal.capture();
  EXPECT_NE(after.find("Orvane stopped"), std::string::npos) << after;
  EXPECT_NE(after.find("TERMINAL-RESTORED"), std::string::npos) << after;
  EXPECT_EQ(after.find("┌─ ALERTS"), std::string::npos) << "the block was not blanked\n" << after;
  EXPECT_EQ(after.find(key), std::string::npos);

  // The feed said goodbye with a Close frame that carries no code; the peer then ends by itself.
  ASSERT_TRUE(peer.wait_exit(10s)) << peer.log();
  EXPECT_NE(read_file(record).find("closed 1005"), std::string::npos) << read_file(record);
  EXPECT_EQ(read_file("/tmp/orvane.log").find(key), std::string::npos);
}

// A burst sent as fast as the socket takes it: nothing lost or reordered on the way to the screen.
TEST(Terminal, ABurstArrivesCompleteAndInOrder) {
  constexpr int count = 3000;
  const TempDir dir;
  dir.write("orvane.toml",
            "[agent]\n[display]\ndisplay_lines = 10\nmax_alerts = 5000\naudio_alerts = false\n");
  const std::string record = dir.path() + "/peer.record";
  test::PeerProcess peer(
      std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py",
      {"--scenario", "burst", "--count", std::to_string(count), "--record", record});
  const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/api/ws/alerts";
  TmuxSession terminal(orvane_command(dir, "--websocket-url " + url), WIDTH, HEIGHT);
  ASSERT_TRUE(terminal.wait_for(std::to_string(count) + " alerts (standard)", 30s))
      << terminal.capture();
  const std::string screen = terminal.capture();
  // The ten newest, newest first: B3000 on top, down to B2991.
  std::size_t previous = 0;
  for (int i = count; i > count - 10; --i) {
    const std::string symbol = fmt::format(" B{:04d} ", i);
    const std::size_t at = screen.find(symbol);
    ASSERT_NE(at, std::string::npos) << "missing" << symbol << "\n" << screen;
    EXPECT_GT(at, previous) << symbol << " out of order\n" << screen;
    previous = at;
  }
  EXPECT_EQ(screen.find(fmt::format(" B{:04d} ", count - 10)), std::string::npos) << screen;
  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  EXPECT_NE(read_file(record).find("burst_sent " + std::to_string(count)), std::string::npos)
      << read_file(record);
}

class QuitKey : public testing::TestWithParam<const char*> {};

TEST_P(QuitKey, EndsTheProgramWhileTheFeedWaitsToReconnect) {
  const TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_mode = \"compact\"\n");
  // Nothing listens on port 1, so the feed sits in its reconnect wait.
  TmuxSession terminal(orvane_command(dir, "--websocket-url ws://127.0.0.1:1/api/ws/alerts"), WIDTH,
                       HEIGHT);
  ASSERT_TRUE(terminal.wait_for("0 alerts (compact)", 15s)) << terminal.capture();
  EXPECT_FALSE(terminal.wraps()) << "automatic wrapping is off while the table is live";
  terminal.send_keys({"c"});  // a plain c does not quit (with no alert it copies nothing)
  terminal.send_keys({GetParam()});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 10s)) << terminal.capture();
  const std::string after = terminal.capture();
  EXPECT_NE(after.find("Orvane stopped"), std::string::npos) << after;
  EXPECT_NE(after.find("TERMINAL-RESTORED"), std::string::npos) << after;
  EXPECT_TRUE(terminal.wraps()) << "automatic wrapping is back";
}

// SIGINT (as a console Ctrl+C outside raw mode delivers), SIGTERM (kill, service managers,
// timeout) and SIGHUP all raise the shutdown signal: the feed ends, and with it the alert channel
// and the session, which restores the terminal and says goodbye.
class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, StopsTheFeedAndTheSessionEndsWithTheChannel) {
  const TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_mode = \"compact\"\n");
  TmuxSession terminal(orvane_command(dir, "--websocket-url ws://127.0.0.1:1/api/ws/alerts"), WIDTH,
                       HEIGHT);
  ASSERT_TRUE(terminal.wait_for("0 alerts (compact)", 15s)) << terminal.capture();
  EXPECT_FALSE(terminal.wraps()) << "automatic wrapping is off while the table is live";
  const pid_t orvane = test::descendant_named(terminal.pane_pid(), "orvane");
  ASSERT_GT(orvane, 0) << "orvane is not running";
  ASSERT_EQ(::kill(orvane, GetParam()), 0);
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 10s)) << terminal.capture();
  const std::string after = terminal.capture();
  EXPECT_NE(after.find("Orvane stopped"), std::string::npos) << after;
  EXPECT_NE(after.find("TERMINAL-RESTORED"), std::string::npos) << after;
  EXPECT_TRUE(terminal.wraps()) << "automatic wrapping is back";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT    ? "Interrupt"
                                              : param.param == SIGTERM ? "Terminate"
                                                                       : "HangUp");
                         });

// The terminal window closed: the terminal is gone, then the shell passes the hang-up on to its
// jobs. Writes to the terminal fail, and orvane still ends with status 0.
TEST(Terminal, AClosedTerminalWindowEndsTheProgramWithStatusZero) {
  const TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_mode = \"compact\"\n");
  // The shell ignores the hang-up so that it can report the status; orvane installs its own
  // handler for it.
  const std::string command = "cd " + dir.path() + " && trap '' HUP; " +
                              test::binary_path("orvane") +
                              " --websocket-url ws://127.0.0.1:1/api/ws/alerts; echo $? > status";
  pid_t orvane = 0;
  {
    TmuxSession terminal(command, WIDTH, HEIGHT);
    ASSERT_TRUE(terminal.wait_for("0 alerts (compact)", 15s)) << terminal.capture();
    orvane = test::descendant_named(terminal.pane_pid(), "orvane");
    ASSERT_GT(orvane, 0) << "orvane is not running";
  }  // the terminal ends here
  ASSERT_EQ(::kill(orvane, SIGHUP), 0);
  std::string status;
  (void)test::eventually(
      [&] {
        status = read_file(dir.path() + "/status");
        return !status.empty();
      },
      10s, 100ms);
  EXPECT_EQ(status, "0\n");
  if (status.empty()) ::kill(orvane, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKey, testing::Values("q", "Q", "Escape", "C-c"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           const std::string name = param.param;
                           return name == "C-c" ? std::string("CtrlC") : name;
                         });

}  // namespace
}  // namespace orvane

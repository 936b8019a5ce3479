// orvane in a real terminal (tmux) over the QUIC feed, against orvane-sim serving QUIC with a
// certificate of a CA made for the test and trusted through SSL_CERT_FILE.
#include "background_process.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "test_ca.hpp"
#include "tmux_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The simulator and orvane run as separate processes, so everything is judged from outside: orvane
// by its terminal screen, the simulator by its log.
TEST(QuicTerminal, ShowsAlertsOverQuicAndQuitsWithTheShutdownClose) {
  test::TestCa ca;
  ca.issue("local", "DNS:localhost,IP:127.0.0.1");
  test::BackgroundProcess sim({test::binary_path("orvane-sim"), "--quic", "--port", "0", "--cert",
                               ca.path("local.pem"), "--key", ca.path("local.key"), "--rate", "50",
                               "--count", "3", "--seed", "11", "--api-key", "e2e-key"});
  const std::string listening = sim.first_line();
  ASSERT_TRUE(listening.starts_with("listening 127.0.0.1:")) << listening << sim.log();
  const std::string port = listening.substr(listening.rfind(':') + 1);

  const test::TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n");
  // The shell prints orvane's exit status once it ends, and the sleep then keeps the terminal open
  // so that its last screen can still be captured.
  const std::string command = "cd " + dir.path() + " && SSL_CERT_FILE=" + ca.ca_file() + " " +
                              test::binary_path("orvane") +
                              " --protocol quic --quic-url quic://localhost:" + port +
                              " --api-key e2e-key; echo EXIT=$?; sleep 600";
  test::TmuxSession terminal(command, 120, 50);
  // The simulator is started with a count of 3, so this line appears only when the whole run has
  // been shown.
  ASSERT_TRUE(terminal.wait_for("3 alerts (standard)", 20s)) << terminal.capture() << sim.log();
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("Connection: QUIC (quic://localhost:" + port + ") (with auth)"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("┌─ ALERTS "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("e2e-key"), std::string::npos) << screen;

  terminal.send_keys({"q"});
  // Any other exit status prints a different number, and the wait then runs out.
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  EXPECT_NE(terminal.capture().find("Orvane stopped"), std::string::npos) << terminal.capture();
  (void)test::eventually([&] { return sim.log().find("closed by client") != std::string::npos; },
                         5s, 50ms);
  // The result of the wait above is dropped; this check decides, and shows the log when it fails.
  EXPECT_NE(sim.log().find("client 1: closed by client: code 0 reason \"shutdown\""),
            std::string::npos)
      << sim.log();
}

}  // namespace
}  // namespace orvane

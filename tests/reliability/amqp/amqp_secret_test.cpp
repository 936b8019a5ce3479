// The broker password never reaches the screen (banner included) or the log, on the RabbitMQ
// feed of the private broker: neither a password the broker accepts nor one it refuses, which
// ends the program with an error report on the screen.
#include "broker.hpp"
#include "orvane_terminal.hpp"
#include "reliability_record.hpp"
#include "terminal_expectations.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::Broker;
using test::expect_no_trace;
using test::OrvaneTerminal;

const std::string CONFIG = "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n";
const std::string USER = "orvane-secret-test";

// A password nobody else would write, so that finding it anywhere is a leak.
const std::string PASSWORD = "pw-Zq" + std::to_string(::getpid()) + "x7";

// A broker user of the test's own with the distinctive password.
class BrokerUser : public testing::Test {
 protected:
  void SetUp() override {
    Broker::get().ctl({"add_user", USER, PASSWORD});
    Broker::get().ctl({"set_permissions", "-p", "/", USER, ".*", ".*", ".*"});
    test::delete_alert_queues();
  }
  void TearDown() override {
    test::delete_alert_queues();
    Broker::get().ctl({"delete_user", USER});
  }

  static std::string url(const std::string& password) {
    return "amqp://" + USER + ":" + password + "@127.0.0.1:" + std::to_string(Broker::get().port);
  }
};

TEST_F(BrokerUser, AnAcceptedPasswordIsNeverShownOrLogged) {
  OrvaneTerminal orvane("--rabbitmq-url '" + url(PASSWORD) + "'", CONFIG);
  ASSERT_TRUE(orvane.wait_for("0 alerts (standard)", 20s)) << orvane.screen();
  EXPECT_NE(orvane.screen().find("Connection: RabbitMQ (amqp://" + USER + ":"), std::string::npos)
      << orvane.screen();
  expect_no_trace(orvane, PASSWORD);
  const auto status = orvane.quit(15s);
  EXPECT_EQ(status, 0) << orvane.screen();
  expect_no_trace(orvane, PASSWORD);
  test::record_reliability({"RabbitMQ", "broker password in the URL",
                            "password masked on the screen and in the log", std::nullopt, 0,
                            test::crashes(status)});
}

TEST_F(BrokerUser, ARefusedPasswordIsNeverShownOrLogged) {
  const std::string wrong = "wrong-" + PASSWORD;
  OrvaneTerminal orvane("--rabbitmq-url '" + url(wrong) + "'", CONFIG);
  const auto status = orvane.wait_exit(20s);
  EXPECT_EQ(status, 1) << orvane.screen();
  EXPECT_NE(orvane.screen().find("Error: Failed to create alert consumer"), std::string::npos)
      << orvane.screen();
  expect_no_trace(orvane, wrong);
  test::record_reliability({"RabbitMQ", "broker password refused",
                            "start-up failed with status 1, password never shown or logged",
                            std::nullopt, 0, status == 1 ? 0 : 1});
}

}  // namespace
}  // namespace orvane

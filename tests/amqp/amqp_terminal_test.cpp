// orvane in a real terminal (tmux) on the RabbitMQ feed of the private broker: alerts published
// by orvane-sim shown as rows, and the two ways start-up fails.
#include "amqp/consumer.hpp"
#include "background_process.hpp"
#include "broker.hpp"
#include "process.hpp"
#include "rabbitmq/pool.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;

std::string orvane_command(const TempDir& dir, const std::string& url) {
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n");
  return "cd " + dir.path() + " && " + binary_path("orvane") + " --rabbitmq-url '" + url +
         "'; echo EXIT=$?; sleep 600";
}

TEST(AmqpTerminal, PublishedAlertsAppearAsRowsAndQIsClean) {
  delete_alert_queues();
  const TempDir dir;
  TmuxSession terminal(orvane_command(dir, Broker::get().url()), 120, 50);
  ASSERT_TRUE(terminal.wait_for("0 alerts (standard)", 20s)) << terminal.capture();
  // The queue exists once orvane shows its table; what is published from now on reaches it.
  BackgroundProcess sim({binary_path("orvane-sim"), "--amqp", Broker::get().url(), "--rate", "50",
                         "--count", "3", "--seed", "5"});
  ASSERT_TRUE(sim.first_line().starts_with("publishing ")) << sim.log();
  ASSERT_TRUE(terminal.wait_for("3 alerts (standard)", 20s)) << terminal.capture() << sim.log();
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("Connection: RabbitMQ (amqp://guest:"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("guest:guest@"), std::string::npos) << "the password is masked";
  EXPECT_NE(screen.find("┌─ ALERTS "), std::string::npos) << screen;
  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();
  EXPECT_NE(terminal.capture().find("Orvane stopped"), std::string::npos) << terminal.capture();
}

TEST(AmqpTerminal, AnUnreachableBrokerEndsStartUpBeforeTheTerminalIsTouched) {
  const TempDir dir;
  dir.write("orvane.toml", "[agent]\n[display]\naudio_alerts = false\n");
  // Port 1: nothing listens there, the connection is refused at once.
  const ProcessResult result =
      run_process({binary_path("orvane"), "--config", dir.path() + "/orvane.toml", "--rabbitmq-url",
                   "amqp://127.0.0.1:1"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("Error: Failed to create alert consumer"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Failed to create RabbitMQ pool"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("┌─ ALERTS "), std::string::npos) << "no table was drawn";
}

TEST(AmqpTerminal, TenQueueNamesInUseEndTheProgramAfterTheTerminalIsRestored) {
  delete_alert_queues();
  // Ten consumers hold the ten names the terminal may use.
  auto pool = run(tessaline_common::RabbitMQPool::create({Broker::get().url(), 1})).value();
  std::vector<tessaline_common::amqp::Consumer> holders;
  for (int i = 0; i < 10; ++i) {
    auto queue =
        run(pool->setup_fanout_consumer_queue(ALERTS_EXCHANGE, "orvane-terminal", 60000, 5000, 10));
    ASSERT_TRUE(queue) << queue.error().display();
    holders.push_back(run(pool->create_consumer(*queue, "holder", 1)).value());
  }
  const TempDir dir;
  TmuxSession terminal(orvane_command(dir, Broker::get().url()), 120, 50);
  ASSERT_TRUE(terminal.wait_for("EXIT=1", 20s)) << terminal.capture();
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("Failed to setup fanout consumer queue"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Could not find available queue after 10 attempts"), std::string::npos)
      << screen;
  EXPECT_TRUE(terminal.wraps()) << "automatic wrapping is back after the feed's error";
  holders.clear();
  delete_alert_queues();
}

}  // namespace
}  // namespace orvane

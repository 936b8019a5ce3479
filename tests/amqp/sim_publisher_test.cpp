// orvane-sim's broker publisher run to its count: every body reaches the exchange and the program
// ends cleanly. It once freed the same memory twice on the way out, which the allocator noticed
// only for some heap layouts; memcheck reports it on every run.
#include "broker.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using namespace test;

TEST(SimPublisher, PublishesItsCountAndEndsWithStatusZero) {
  const std::string exchange = ALERTS_EXCHANGE;
  const std::string queue = unique_name("sim-publisher");
  Broker::get().client({"declare-exchange", exchange, "fanout", "1"});
  Broker::get().client({"declare-queue", queue, "60000"});
  Broker::get().client({"bind-queue", queue, exchange});

  const auto result = run_process({"/usr/bin/valgrind", "-q", "--error-exitcode=99",
                                   binary_path("orvane-sim"), "--amqp", Broker::get().url(),
                                   "--rate", "1000", "--count", "25", "--seed", "3"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.rfind("publishing amqp://guest:****@", 0), 0u) << result.out;

  const auto queues = list_queues(queue);
  ASSERT_EQ(queues.count(queue), 1u);
  EXPECT_EQ(queues.at(queue).messages_ready, 25);
  Broker::get().client({"delete-queue", queue});
}

}  // namespace
}  // namespace orvane

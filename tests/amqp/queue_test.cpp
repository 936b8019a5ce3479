// Work queues and DLQs against the private broker: exact arguments, idempotence, migration.
#include "broker.hpp"
#include "log_capture.hpp"
#include "pool_fixture.hpp"
#include "rabbitmq/pool.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessaline_common {
namespace {

using orvane::test::Broker;
using orvane::test::list_queues;
using orvane::test::LogCapture;
using orvane::test::run;
using orvane::test::unique_name;
using spdlog::level::info;
using spdlog::level::warn;

class Queues : public orvane::test::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    if (HasFatalFailure()) return;
    queue = unique_name("work");
    dlq = queue + ".dlq";
    Broker::get().client({"delete-queue", queue});
    Broker::get().client({"delete-queue", dlq});
  }

  CommonResult<void> declare(QueueType type = QueueType::classic) {
    return run(pool->declare_queue_with_dlq(queue, dlq, 5000, 60000, type));
  }

  void expect_current_arguments() {
    auto queues = list_queues(queue);
    EXPECT_EQ(queues[queue].arguments, (std::map<std::string, std::string>{
                                           {"x-dead-letter-exchange", "longstr:\"\""},
                                           {"x-dead-letter-routing-key", "longstr:\"" + dlq + "\""},
                                           {"x-message-ttl", "long:5000"}}));
    EXPECT_EQ(queues[dlq].arguments,
              (std::map<std::string, std::string>{{"x-message-ttl", "long:60000"}}));
  }

  std::string queue;
  std::string dlq;
};

TEST_F(Queues, FreshDeclarationCreatesBothWithExactArgumentsAndRepeatsHarmlessly) {
  for (int round = 0; round < 2; ++round) {
    LogCapture log;
    const auto declared = declare();
    ASSERT_TRUE(declared) << declared.error().display();
    EXPECT_EQ(log.count(info, "Declared queue: " + queue + " (message TTL: 5000ms)"), 1)
        << log.dump();
    EXPECT_EQ(log.count(info, "Declared DLQ: " + dlq + " (TTL: 60000ms)"), 1);
    EXPECT_EQ(log.lines().size(), 2U) << log.dump();
  }
  expect_current_arguments();
}

// An older work queue with another TTL is deleted with its messages and declared anew.
TEST_F(Queues, WorkQueueWithAnotherTtlIsMigratedAndLosesItsMessages) {
  Broker::get().client({"declare-queue", queue, "10000"});
  Broker::get().client({"publish", "", queue, "3"});
  ASSERT_EQ(list_queues(queue)[queue].messages_ready, 3);
  LogCapture log;
  const auto declared = declare();
  ASSERT_TRUE(declared) << declared.error().display();
  EXPECT_EQ(log.count(warn, "Queue " + queue +
                                " exists with different arguments, deleting and "
                                "recreating..."),
            1)
      << log.dump();
  EXPECT_EQ(log.count(info, "Deleted queue: " + queue), 1);
  EXPECT_EQ(log.count(info, "Recreated queue: " + queue + " with message TTL: 5000ms"), 1);
  EXPECT_EQ(log.count(info, "Declared DLQ: " + dlq + " (TTL: 60000ms)"), 1);
  expect_current_arguments();
  EXPECT_EQ(list_queues(queue)[queue].messages_ready, 0);
}

TEST_F(Queues, OnlyTheDlqIsMigratedWhenOnlyItDiffers) {
  ASSERT_TRUE(declare());
  Broker::get().client({"delete-queue", dlq});
  Broker::get().client({"declare-queue", dlq, "1000"});
  LogCapture log;
  ASSERT_TRUE(declare());
  EXPECT_EQ(log.count(info, "Declared queue: " + queue + " (message TTL: 5000ms)"), 1)
      << log.dump();
  EXPECT_EQ(log.count(warn, "DLQ " + dlq +
                                " exists with different arguments, deleting and "
                                "recreating..."),
            1);
  EXPECT_EQ(log.count(info, "Deleted DLQ: " + dlq), 1);
  EXPECT_EQ(log.count(info, "Recreated DLQ: " + dlq + " with TTL: 60000ms"), 1);
  EXPECT_EQ(log.lines().size(), 4U) << log.dump();
  expect_current_arguments();
}

// PRECONDITION_FAILED without "inequivalent arg" (a TTL the broker cannot take) is no case for
// migration: the error is returned and nothing is deleted or declared after it.
TEST_F(Queues, OtherPreconditionFailuresAreNotMigrated) {
  LogCapture log;
  const auto declared = run(
      pool->declare_queue_with_dlq(queue, dlq, std::numeric_limits<std::uint64_t>::max(), 60000));
  ASSERT_FALSE(declared);
  const std::string text(declared.error().message());
  EXPECT_TRUE(text.starts_with("Failed to declare queue " + queue +
                               ": channel closed by the broker: 406 PRECONDITION_FAILED - "))
      << text;
  EXPECT_EQ(text.find("inequivalent arg"), std::string::npos);
  EXPECT_TRUE(log.lines().empty()) << log.dump();
  EXPECT_TRUE(list_queues(queue).empty());
}

// The queue type setting changed between two runs: both queues are migrated to quorum (durable,
// replicated) with the same lifetimes and dead-letter routing, and back again, with the log lines
// of any other migration.
TEST_F(Queues, TheQueueTypeSwitchMigratesBothQueuesAndBack) {
  ASSERT_TRUE(declare());
  for (const QueueType type : {QueueType::quorum, QueueType::classic}) {
    const bool quorum = type == QueueType::quorum;
    SCOPED_TRACE(quorum ? "to quorum" : "back to classic");
    Broker::get().client({"publish", "", queue, "2"});
    LogCapture log;
    const auto declared = declare(type);
    ASSERT_TRUE(declared) << declared.error().display();
    for (const char* noun : {"Queue ", "DLQ "}) {
      const std::string name = std::string(noun) == "DLQ " ? dlq : queue;
      EXPECT_EQ(log.count(warn, noun + name +
                                    " exists with different arguments, deleting and "
                                    "recreating..."),
                1)
          << log.dump();
    }
    EXPECT_EQ(log.count(info, "Recreated queue: " + queue + " with message TTL: 5000ms"), 1);
    EXPECT_EQ(log.count(info, "Recreated DLQ: " + dlq + " with TTL: 60000ms"), 1);
    auto queues = list_queues(queue);
    std::map<std::string, std::string> work{
        {"x-dead-letter-exchange", "longstr:\"\""},
        {"x-dead-letter-routing-key", "longstr:\"" + dlq + "\""},
        {"x-message-ttl", "long:5000"}};
    std::map<std::string, std::string> dead{{"x-message-ttl", "long:60000"}};
    if (quorum) {
      work["x-expires"] = "long:600000";
      work["x-queue-type"] = "longstr:\"quorum\"";
      dead["x-queue-type"] = "longstr:\"quorum\"";
    }
    EXPECT_EQ(queues[queue].arguments, work);
    EXPECT_EQ(queues[dlq].arguments, dead);
    for (const std::string& name : {queue, dlq}) {
      EXPECT_EQ(queues[name].type, quorum ? "quorum" : "classic") << name;
      EXPECT_EQ(queues[name].durable, quorum) << name;
    }
    EXPECT_EQ(queues[queue].messages_ready, 0) << "a migrated queue starts empty";

    // Declared again with the same type: nothing to migrate.
    LogCapture again;
    ASSERT_TRUE(declare(type));
    EXPECT_EQ(again.lines().size(), 2U) << again.dump();
  }
}

}  // namespace
}  // namespace tessaline_common

#include "rabbitmq/queue_plan.hpp"
#include "amqp/table_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tessaline_common {
namespace {

using Entry = amqp::FieldTable::Entry;

TEST(QueueNames, CandidatesQueuesAndDlqs) {
  EXPECT_EQ(candidate_name("orvane-terminal", 0), "orvane-terminal");
  EXPECT_EQ(candidate_name("orvane-terminal", 1), "orvane-terminal-1");
  EXPECT_EQ(candidate_name("orvane-terminal", 9), "orvane-terminal-9");
  const auto queue = consumer_queue_name("tessaline.alerts.evaluated", candidate_name("b", 2));
  EXPECT_EQ(queue, "tessaline.alerts.evaluated.b-2");
  EXPECT_EQ(dlq_name(queue), "tessaline.alerts.evaluated.b-2.dlq");
}

TEST(QueueArguments, WorkQueueAndDlqTables) {
  const auto work = work_queue_arguments("q.dlq", 5000);
  const std::vector<Entry> expected{{"x-dead-letter-exchange", std::string()},
                                    {"x-dead-letter-routing-key", std::string("q.dlq")},
                                    {"x-message-ttl", std::int64_t{5000}}};
  EXPECT_EQ(work.entries, expected);
  EXPECT_EQ(dlq_arguments(60000).entries,
            (std::vector<Entry>{{"x-message-ttl", std::int64_t{60000}}}));
  EXPECT_FALSE(queue_flags(QueueType::classic).durable);

  // Quorum: the same with an expiry for the work queue when it has no consumer for ten minutes
  // (the keys stay in order), the type last, and durable.
  std::vector<Entry> quorum = expected;
  quorum.insert(quorum.begin() + 2, {"x-expires", std::int64_t{600000}});
  quorum.push_back({"x-queue-type", std::string("quorum")});
  EXPECT_EQ(work_queue_arguments("q.dlq", 5000, QueueType::quorum).entries, quorum);
  EXPECT_EQ(dlq_arguments(60000, QueueType::quorum).entries,
            (std::vector<Entry>{{"x-message-ttl", std::int64_t{60000}},
                                {"x-queue-type", std::string("quorum")}}));
  const amqp::QueueDeclareOptions flags = queue_flags(QueueType::quorum);
  EXPECT_TRUE(flags.durable);
  EXPECT_FALSE(flags.exclusive || flags.auto_delete || flags.passive);
}

TEST(QueueArguments, TheClientSeesLongStringsAndSigned64BitIntegers) {
  const auto work = work_queue_arguments("q.dlq", 5000);
  const amqp::AmqpTableView view(work);
  const amqp_table_t table = view.get();
  ASSERT_EQ(table.num_entries, 3);
  auto key = [&](int i) {
    return std::string(static_cast<const char*>(table.entries[i].key.bytes),
                       table.entries[i].key.len);
  };
  EXPECT_EQ(key(0), "x-dead-letter-exchange");
  EXPECT_EQ(table.entries[0].value.kind, AMQP_FIELD_KIND_UTF8);
  EXPECT_EQ(table.entries[0].value.value.bytes.len, 0U);
  EXPECT_EQ(key(1), "x-dead-letter-routing-key");
  EXPECT_EQ(std::string(static_cast<const char*>(table.entries[1].value.value.bytes.bytes),
                        table.entries[1].value.value.bytes.len),
            "q.dlq");
  EXPECT_EQ(key(2), "x-message-ttl");
  EXPECT_EQ(table.entries[2].value.kind, AMQP_FIELD_KIND_I64);
  EXPECT_EQ(table.entries[2].value.value.i64, 5000);
}

// The decisions read the broker's reply code; only "inequivalent arguments" needs its text too,
// since 406 answers other refusals as well. Rows marked "text" would catch a return to reading
// the text alone.
struct RefusalCase {
  const char* name;
  std::uint16_t reply_code;  // 0: no close of the broker's
  std::string text;
  bool inequivalent;
  bool not_found;
};

TEST(BrokerRefusals, WhichRepliesMeanWhat) {
  const std::string closed = "channel closed by the broker: ";
  const std::string inequivalent =
      closed +
      "406 PRECONDITION_FAILED - inequivalent arg 'x-message-ttl' for queue 'q' in "
      "vhost '/': received '5000' but current is '10000'";
  const std::string no_queue = closed + "404 NOT_FOUND - no queue 'q'";
  const std::vector<RefusalCase> cases = {
      {"other arguments", 406, inequivalent, true, false},
      {"another 406", 406, closed + "406 PRECONDITION_FAILED - invalid arg 'x-message-ttl'", false,
       false},
      {"a missing queue", 404, no_queue, false, true},
      {"a missing exchange", 404, closed + "404 NOT_FOUND - no exchange 'e'", false, true},
      {"text: the words without a close", 0, inequivalent, false, false},
      {"text: 404 written, no close", 0, no_queue, false, false},
      {"text: no exchange written, no close", 0, "no exchange 'e' in vhost '/'", false, false},
      {"text: NOT_FOUND in a queue's name", 406,
       closed + "406 PRECONDITION_FAILED - inequivalent arg 'x-message-ttl' for queue 'NOT_FOUND'",
       true, false},
      {"text: the words under another code", 404, inequivalent, false, true},
      {"the connection closed for another reason", 320,
       "connection closed by the broker: 320 CONNECTION_FORCED - bye", false, false},
  };
  for (const RefusalCase& c : cases) {
    const CommonError error = c.reply_code == 0 ? CommonError::rabbitmq(c.text)
                                                : CommonError::rabbitmq(c.text, c.reply_code);
    EXPECT_EQ(is_inequivalent_arguments(error), c.inequivalent) << c.name;
    EXPECT_EQ(is_not_found(error), c.not_found) << c.name;
    // A step that wraps the error keeps the broker's code, so its callers decide the same.
    const CommonError wrapped =
        CommonError::rabbitmq("Failed to start consuming: " + c.text, error);
    EXPECT_EQ(is_not_found(wrapped), c.not_found) << c.name << ", wrapped";
    EXPECT_EQ(wrapped.reply_code(), c.reply_code) << c.name << ", wrapped";
  }
}

}  // namespace
}  // namespace tessaline_common

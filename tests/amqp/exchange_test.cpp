// Exchanges, the whitelist, binding and binding repair against the private broker.
#include "broker.hpp"
#include "log_capture.hpp"
#include "pool_fixture.hpp"
#include "rabbitmq/known_exchanges.hpp"
#include "rabbitmq/pool.hpp"

#include <gtest/gtest.h>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using orvane::test::Broker;
using orvane::test::list_queues;
using orvane::test::LogCapture;
using orvane::test::run;
using orvane::test::unique_name;
using spdlog::level::debug;
using spdlog::level::info;

class Exchanges : public orvane::test::PoolTest {
 protected:
  // A plain queue of the test's own, made by the broker-side client.
  std::string make_queue(const std::string& stem) {
    std::string name = unique_name(stem);
    // A queue left under this name could hold old messages or have been declared with other
    // arguments. Deleting it first makes the ready counts start from zero.
    Broker::get().client({"delete-queue", name});
    Broker::get().client({"declare-queue", name, "600000"});
    return name;
  }

  // Asks the broker rather than the pool, so the count shows where messages really went.
  int ready(const std::string& queue) { return list_queues(queue)[queue].messages_ready; }
};

TEST_F(Exchanges, BindQueueDeclaresAMissingKnownExchangeAndBinds) {
  const std::string exchange = "tessaline.pattern-alerts";
  // Earlier tests or runs may have left the exchange on the broker; deleting it forces the path
  // that has to declare it.
  Broker::get().client({"delete-exchange", exchange});
  const std::string queue = make_queue("bound");
  LogCapture log;
  const auto bound = run(pool->bind_queue(queue, exchange));
  ASSERT_TRUE(bound) << bound.error().display();
  EXPECT_EQ(log.count(info, "Declared fanout exchange: " + exchange), 1) << log.dump();
  EXPECT_EQ(log.count(info, "Bound queue " + queue + " to exchange " + exchange), 1);
  // A fanout exchange ignores the routing key, so both messages reach the queue although it was
  // bound without reference to "any-key".
  Broker::get().client({"publish", exchange, "any-key", "2"});
  EXPECT_EQ(ready(queue), 2);
}

// The whitelist is checked before anything else: with the connection already dead, an unknown
// name is refused without an attempt to reconnect, which is to say without broker traffic.
TEST_F(Exchanges, UnknownExchangesAreRefusedWithoutBrokerTraffic) {
  Broker::get().ctl({"close_all_connections", "whitelist"});
  ASSERT_TRUE(orvane::test::connection_closes(*pool));
  LogCapture log;
  for (const char* exchange : {"Tessaline.alerts.evaluated", "", "tessaline.unknown"}) {
    const auto bound = run(pool->bind_queue("q", exchange));
    ASSERT_FALSE(bound) << exchange;
    EXPECT_EQ(bound.error().display(), "RabbitMQ error: " + unknown_exchange_message(exchange));
  }
  EXPECT_TRUE(log.lines().empty()) << log.dump();
  EXPECT_FALSE(pool->connection_is_open());
}

TEST_F(Exchanges, DeclaringOverAnExchangeOfAnotherShapeFails) {
  const std::string exchange = unique_name("direct");
  Broker::get().client({"declare-exchange", exchange, "direct", "1"});
  const auto declared = run(pool->declare_fanout_exchange(exchange));
  Broker::get().client({"delete-exchange", exchange});
  ASSERT_FALSE(declared);
  const std::string text(declared.error().message());
  EXPECT_TRUE(text.starts_with("Failed to declare fanout exchange " + exchange +
                               ": channel closed by the broker: 406 PRECONDITION_FAILED - "))
      << text;
  EXPECT_NE(text.find("inequivalent arg 'type'"), std::string::npos) << text;
  EXPECT_EQ(declared.error().reply_code(), 406);
}

// ensure_binding accepts any exchange name and repairs a lost exchange.
TEST_F(Exchanges, EnsureBindingRecreatesADeletedExchange) {
  const std::string exchange = unique_name("lost");
  const std::string queue = make_queue("kept");
  {
    // Each phase has its own capture, so its counts start from zero and lines of an earlier call
    // cannot satisfy them.
    LogCapture log;
    ASSERT_TRUE(run(pool->ensure_binding(queue, exchange)));  // exchange missing from the start
    EXPECT_EQ(log.count(info, "Exchange " + exchange + " not found while binding queue " + queue +
                                  ", re-creating exchange"),
              1)
        << log.dump();
  }
  {
    LogCapture log;
    // Binding again what is already bound changes nothing at the broker. The call logs one debug
    // line and no more, so repeated checks stay quiet at info level.
    ASSERT_TRUE(run(pool->ensure_binding(queue, exchange)));
    EXPECT_EQ(log.count(debug, "Verified binding: queue " + queue + " -> exchange " + exchange), 1)
        << log.dump();
    EXPECT_EQ(log.lines().size(), 1U);
  }
  // Deleting an exchange also removes its bindings, so the queue survives but is no longer bound
  // to anything by that name.
  Broker::get().client({"delete-exchange", exchange});
  LogCapture log;
  const auto repaired = run(pool->ensure_binding(queue, exchange));
  ASSERT_TRUE(repaired) << repaired.error().display();
  EXPECT_EQ(log.count(info, "Exchange " + exchange + " not found while binding queue " + queue +
                                ", re-creating exchange"),
            1)
      << log.dump();
  EXPECT_EQ(log.count(info, "Declared fanout exchange: " + exchange), 1);
  EXPECT_EQ(log.count(info, "Re-established binding: queue " + queue + " -> exchange " + exchange),
            1);
  // The log lines alone would not prove the repair; a message arriving through the new exchange
  // does.
  Broker::get().client({"publish", exchange, "", "1"});
  EXPECT_EQ(ready(queue), 1);
  Broker::get().client({"delete-exchange", exchange});
}

// A missing queue is also reported as 404, which the repair reads as a missing exchange: the
// exchange is declared, the second bind fails and says so, with the broker's reply code.
TEST_F(Exchanges, EnsureBindingWithTheQueueGone) {
  const std::string exchange = unique_name("orphan");
  const std::string queue = unique_name("gone");
  Broker::get().client({"delete-queue", queue});
  const auto result = run(pool->ensure_binding(queue, exchange));
  ASSERT_FALSE(result);
  const std::string text(result.error().message());
  EXPECT_TRUE(text.starts_with("Failed to bind queue " + queue + " to exchange " + exchange +
                               " after re-creating: "))
      << text;
  EXPECT_NE(text.find("404 NOT_FOUND - no queue '" + queue + "'"), std::string::npos) << text;
  EXPECT_EQ(result.error().reply_code(), 404);
  EXPECT_EQ(Broker::get().client({"exchange-exists", exchange}), "yes\n");
  Broker::get().client({"delete-exchange", exchange});
}

}  // namespace
}  // namespace tessaline_common

// Pool construction failures that need no broker.
#include "rabbitmq/pool.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;

CommonResult<std::shared_ptr<RabbitMQPool>> create(PoolConfig config) {
  asio::thread_pool threads(1);
  auto future = asio::co_spawn(threads, RabbitMQPool::create(std::move(config)), asio::use_future);
  auto result = future.get();
  threads.join();
  return result;
}

TEST(PoolConfig, ZeroSlotsAreRefusedBeforeConnecting) {
  const auto pool = create({"amqp://u:secret@127.0.0.1:1", 0});
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().display(), "Configuration error: pool_size must be at least 1 (got 0)");
}

TEST(PoolConfig, ConnectFailuresNameTheCauseAndHideThePassword) {
  // Port 1 on loopback: nothing listens there.
  const auto refused = create({"amqp://u:secret@127.0.0.1:1/", 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), CommonError::Kind::RabbitMQError);
  EXPECT_TRUE(
      refused.error().message().starts_with("Failed to connect: could not connect to "
                                            "127.0.0.1:1: "))
      << refused.error().message();

  const auto bad_url = create({"amqp://u:secret@host/a/b", 1});
  ASSERT_FALSE(bad_url);
  EXPECT_TRUE(
      bad_url.error().message().starts_with("Failed to connect: invalid AMQP URL "
                                            "'amqp://u:****@host/a/b'"))
      << bad_url.error().message();
  EXPECT_EQ(bad_url.error().message().find("secret"), std::string::npos);
}

// Every node of a list refused: the error names each one's failure, in order, and no password.
TEST(PoolConfig, ANodeListThatAllFailsNamesEachNode) {
  const auto pool = create({"amqp://u:secret@127.0.0.1:1,amqp://v:hidden@127.0.0.1:2/", 1});
  ASSERT_FALSE(pool);
  const std::string text(pool.error().message());
  EXPECT_TRUE(
      text.starts_with("Failed to connect: no node of 2 answered: could not connect to "
                       "127.0.0.1:1: "))
      << text;
  EXPECT_NE(text.find("; could not connect to 127.0.0.1:2: "), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;

  const auto empty = create({"amqp://127.0.0.1:1,,amqp://127.0.0.1:2", 1});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "Failed to connect: RabbitMQ URL list: URI 2 of 3 is empty");
}

}  // namespace
}  // namespace tessaline_common

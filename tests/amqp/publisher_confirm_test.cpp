// Publisher confirms against the private broker: a confirmed message is in its queue, a full
// queue that refuses publishes answers basic.nack, a channel the broker closes fails what it was
// still waiting for, and many publishes waiting at once are each answered once.
#include "amqp/channel.hpp"
#include "broker.hpp"
#include "pool_fixture.hpp"
#include "rabbitmq/pool.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace tessaline_common {
namespace {

namespace asio = boost::asio;
using amqp::Channel;
using amqp::FieldTable;
using orvane::test::Broker;
using orvane::test::run;
using orvane::test::unique_name;

class PublisherConfirms : public orvane::test::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    if (HasFatalFailure()) return;
    queue = unique_name("confirmed");
  }
  void TearDown() override { Broker::get().client({"delete-queue", queue}); }

  // A queue of its own, reached through the default exchange by its name.
  void declare(FieldTable arguments = {}) {
    auto channel = run(pool->get_channel());
    ASSERT_TRUE(channel) << channel.error().display();
    auto declared = run(channel->declare_queue(queue, {}, std::move(arguments)));
    ASSERT_TRUE(declared) << declared.error().display();
  }

  std::uint32_t messages_in_queue() {
    auto channel = run(pool->get_channel());
    if (!channel) return 0;
    amqp::QueueDeclareOptions passive;
    passive.passive = true;
    auto found = run(channel->declare_queue(queue, passive, {}));
    return found ? found->message_count : 0;
  }

  Channel confirming_channel() {
    auto channel = run(pool->get_channel());
    if (!channel) throw std::runtime_error(std::string(channel.error().message()));
    auto enabled = run(channel->enable_confirms());
    if (!enabled) throw std::runtime_error(std::string(enabled.error().message()));
    return std::move(*channel);
  }

  std::string queue;
};

asio::awaitable<std::vector<CommonResult<void>>> publish_each(Channel& channel, std::string queue,
                                                              std::vector<std::string> bodies) {
  std::vector<CommonResult<void>> results;
  results.reserve(bodies.size());
  for (auto& body : bodies) {
    results.push_back(co_await channel.publish_confirmed("", queue, std::move(body)));
  }
  co_return results;
}

TEST_F(PublisherConfirms, AConfirmedMessageIsInItsQueue) {
  declare();
  auto channel = confirming_channel();
  const auto results = run(publish_each(channel, queue, {"one", "two", "three"}));
  for (const auto& result : results) EXPECT_TRUE(result) << result.error().display();
  // Confirmed means enqueued: the count is there at once, with no waiting for the broker.
  EXPECT_EQ(messages_in_queue(), 3U);
}

TEST_F(PublisherConfirms, AQueueThatRefusesPublishesWhenFullAnswersWithANack) {
  FieldTable arguments;
  arguments.entries.push_back({"x-max-length", std::int64_t{1}});
  arguments.entries.push_back({"x-overflow", std::string("reject-publish")});
  declare(std::move(arguments));
  auto channel = confirming_channel();
  const auto results = run(publish_each(channel, queue, {"kept", "refused", "refused too"}));
  ASSERT_EQ(results.size(), 3U);
  EXPECT_TRUE(results[0]) << results[0].error().display();
  for (std::size_t i = 1; i < results.size(); ++i) {
    ASSERT_FALSE(results[i]);
    EXPECT_NE(results[i].error().message().find("basic.nack"), std::string::npos)
        << results[i].error().display();
  }
  EXPECT_EQ(messages_in_queue(), 1U);
  // A nack closes nothing: the channel goes on confirming.
  EXPECT_TRUE(channel.is_connected());
}

TEST_F(PublisherConfirms, APublishOnAChannelTheBrokerClosesFailsWithTheBrokersReason) {
  auto channel = confirming_channel();
  const auto published =
      run(channel.publish_confirmed(unique_name("no-such-exchange"), "", std::string("lost")));
  ASSERT_FALSE(published);
  const std::string text(published.error().message());
  EXPECT_NE(text.find("publish not confirmed"), std::string::npos) << text;
  EXPECT_NE(text.find("404 NOT_FOUND"), std::string::npos) << text;
  // Once closed, the next publish fails at once.
  const auto after = run(channel.publish_confirmed("", queue, std::string("after")));
  ASSERT_FALSE(after);
  EXPECT_NE(std::string(after.error().message()).find("is closed"), std::string::npos);
}

TEST_F(PublisherConfirms, APublishWithoutConfirmModeIsRefusedWithoutSending) {
  declare();
  auto channel = run(pool->get_channel());
  ASSERT_TRUE(channel) << channel.error().display();
  const auto published = run(channel->publish_confirmed("", queue, std::string("unsent")));
  ASSERT_FALSE(published);
  EXPECT_NE(std::string(published.error().message()).find("not in confirm mode"),
            std::string::npos);
  EXPECT_EQ(messages_in_queue(), 0U);
}

// The broker may answer many publishes with one basic.ack (multiple); each waiting publish is
// resumed once, with success.
TEST_F(PublisherConfirms, ManyPublishesWaitingAtOnceAreEachConfirmed) {
  declare();
  auto channel = confirming_channel();
  constexpr int COUNT = 200;
  asio::thread_pool threads(2);
  std::vector<std::future<CommonResult<void>>> answers;
  answers.reserve(COUNT);
  for (int i = 0; i < COUNT; ++i) {
    answers.push_back(asio::co_spawn(
        threads, channel.publish_confirmed("", queue, "m" + std::to_string(i)), asio::use_future));
  }
  int confirmed = 0;
  for (auto& answer : answers) {
    const auto result = answer.get();
    if (result) ++confirmed;
  }
  threads.join();
  EXPECT_EQ(confirmed, COUNT);
  EXPECT_EQ(messages_in_queue(), static_cast<std::uint32_t>(COUNT));
}

}  // namespace
}  // namespace tessaline_common

#include "alert_publisher.hpp"

#include "alert_generator.hpp"
#include "broker.hpp"
#include "rabbitmq/pool.hpp"
#include "terminal_run.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <stdexcept>

namespace orvane::test {

namespace asio = boost::asio;
using tessaline_common::RabbitMQPool;
using tessaline_common::amqp::Channel;

namespace {

asio::awaitable<std::size_t> publish_all(std::shared_ptr<RabbitMQPool> pool,
                                         const std::vector<std::string>& bodies) {
  auto channel = co_await pool->get_channel();
  if (!channel) co_return 0;
  std::size_t sent = 0;
  for (const auto& body : bodies) {
    // Each co_await stands alone, its arguments named: g++ 12 destroys the temporaries of a
    // co_await inside a condition twice.
    std::string exchange = ALERTS_EXCHANGE;
    auto published = co_await channel->publish(std::move(exchange), std::string(), body);
    if (!published) break;
    ++sent;
  }
  co_return sent;
}

asio::awaitable<bool> publish_paced(std::chrono::milliseconds period, std::uint64_t seed,
                                    const std::atomic<bool>& stopping,
                                    std::atomic<std::uint64_t>& published) {
  sim::AlertGenerator generator(seed);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::shared_ptr<RabbitMQPool> pool;
  std::optional<Channel> channel;
  while (!stopping.load()) {
    timer.expires_after(period);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (!pool) {
      tessaline_common::PoolConfig config{Broker::get().url(), 1};
      auto created = co_await RabbitMQPool::create(std::move(config));
      if (!created) continue;
      pool = *created;
    }
    if (!channel) {
      auto opened = co_await pool->get_channel();
      if (!opened) continue;
      channel.emplace(std::move(*opened));
    }
    const std::string body =
        generator.next_evaluated_alert(std::chrono::system_clock::now()).dump();
    std::string exchange = ALERTS_EXCHANGE;
    auto done = co_await channel->publish(std::move(exchange), std::string(), std::move(body));
    if (done) {
      ++published;
    } else {
      channel.reset();  // closed under us: the next turn opens another
    }
  }
  co_return true;
}

}  // namespace

AlertPublisher::AlertPublisher() {
  auto pool = run(RabbitMQPool::create({Broker::get().url(), 1}));
  if (!pool) throw std::runtime_error("publisher: " + pool.error().display());
  pool_ = *pool;
}

std::size_t AlertPublisher::publish(const std::vector<std::string>& bodies) {
  return run(publish_all(pool_, bodies));
}

PacedPublisher::PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed)
    : period_(period), seed_(seed) {
  thread_ = std::thread([this] { run(publish_paced(period_, seed_, stopping_, published_)); });
}

PacedPublisher::~PacedPublisher() {
  stop();
}

std::uint64_t PacedPublisher::stop() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
  return published_.load();
}

}  // namespace orvane::test

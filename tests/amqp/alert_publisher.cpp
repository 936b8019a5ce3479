#include "alert_publisher.hpp"

#include "broker.hpp"
#include "generator/alert_generator.hpp"
#include "rabbitmq/pool.hpp"
#include "temp_dir.hpp"
#include "terminal_run.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <fstream>
#include <optional>

namespace orvane::test {

namespace asio = boost::asio;
using tessaline_common::RabbitMQPool;
using tessaline_common::amqp::Channel;

namespace {

// Every publish is confirmed by the broker before it counts: what counts is in the queues the
// exchange routes to, so a test that misses one has lost it past the broker.
asio::awaitable<bool> publish_paced(std::chrono::milliseconds period, std::uint64_t seed,
                                    std::string url, const std::atomic<bool>& stopping,
                                    std::atomic<std::uint64_t>& published, std::mutex& stamps_mutex,
                                    std::vector<std::string>& stamps) {
  sim::AlertGenerator generator(seed);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::shared_ptr<RabbitMQPool> pool;
  std::optional<Channel> channel;
  while (!stopping.load()) {
    timer.expires_after(period);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (!pool) {
      tessaline_common::PoolConfig config{url, 1};
      auto created = co_await RabbitMQPool::create(std::move(config));
      if (!created) continue;
      pool = *created;
    }
    if (!channel) {
      auto opened = co_await pool->get_channel();
      if (!opened) continue;
      if (auto confirming = co_await opened->enable_confirms(); !confirming) continue;
      channel.emplace(std::move(*opened));
    }
    const auto alert = generator.next_evaluated_alert(std::chrono::system_clock::now());
    std::string exchange = ALERTS_EXCHANGE;
    auto done =
        co_await channel->publish_confirmed(std::move(exchange), std::string(), alert.dump());
    if (done) {
      {
        const std::lock_guard lock(stamps_mutex);
        stamps.push_back(alert.at("timestamp").get<std::string>());
      }
      ++published;
    } else {
      channel.reset();  // closed under us, or the broker refused: the next turn opens another
    }
  }
  co_return true;
}

}  // namespace

std::size_t AlertPublisher::publish(const std::vector<std::string>& bodies,
                                    const std::optional<Backlog>& backlog) {
  error_.clear();
  const TempDir dir;
  const std::string path = dir.path() + "/bodies";
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& body : bodies) {
      const auto size = static_cast<std::uint32_t>(body.size());
      const std::array<char, 4> prefix{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                                       static_cast<char>(size >> 8), static_cast<char>(size)};
      out.write(prefix.data(), prefix.size());
      out.write(body.data(), static_cast<std::streamsize>(body.size()));
    }
  }
  std::vector<std::string> args{"publish-bodies", ALERTS_EXCHANGE, path};
  if (backlog) {
    args.push_back(backlog->queue);
    args.push_back(std::to_string(backlog->most));
  }
  try {
    return std::stoul(Broker::get().client(args));
  } catch (const std::exception& failed) {
    error_ = failed.what();
    return 0;
  }
}

PacedPublisher::PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed)
    : PacedPublisher(period, seed, Broker::get().url()) {}

PacedPublisher::PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed,
                               std::string url)
    : period_(period), seed_(seed), url_(std::move(url)) {
  thread_ = std::thread([this] {
    run(publish_paced(period_, seed_, url_, stopping_, published_, stamps_mutex_, stamps_));
  });
}

PacedPublisher::~PacedPublisher() {
  stop();
}

std::vector<std::string> PacedPublisher::confirmed_stamps() const {
  const std::lock_guard lock(stamps_mutex_);
  return stamps_;
}

std::uint64_t PacedPublisher::stop() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
  return published_.load();
}

}  // namespace orvane::test

#include "amqp_publisher/amqp_publisher.hpp"

#include "amqp/uri.hpp"
#include "generator/alert_generator.hpp"
#include "generator/malformed_body.hpp"
#include "rabbitmq/pool.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdio>
#include <random>

namespace orvane::sim {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
constexpr auto RETRY_DELAY = std::chrono::seconds(1);

// as_tuple hands the timer's error back as a value instead of throwing it, and it is dropped here,
// so a cancelled wait just returns early. A time already past completes at once.
asio::awaitable<void> sleep_until(Clock::time_point when) {
  asio::steady_timer timer(co_await asio::this_coro::executor, when);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

asio::awaitable<int> publish_alerts(PublisherSettings settings) {
  const std::string shown_url = tessaline_common::amqp::mask_password(settings.url);
  // A named config: g++ 12 destroys an aggregate built inside a co_await's argument list twice
  // (here a double free of the URL's copy when the coroutine ends).
  tessaline_common::PoolConfig config{settings.url, 1};
  auto pool = co_await tessaline_common::RabbitMQPool::create(std::move(config));
  if (!pool) {
    fmt::print(stderr, "Error: cannot reach the broker at {}: {}\n", shown_url,
               pool.error().display());
    co_return 1;
  }
  if (auto declared = co_await (*pool)->declare_fanout_exchange(settings.exchange); !declared) {
    fmt::print(stderr, "Error: {}\n", declared.error().display());
    co_return 1;
  }
  fmt::print("publishing {} {}\n", shown_url, settings.exchange);
  std::fflush(stdout);
  spdlog::info("publishing evaluated alerts to {} on {} ({} per second)", settings.exchange,
               shown_url, settings.rate);

  const std::uint64_t seed = settings.seed.value_or(std::random_device{}());
  AlertGenerator generator(seed);
  MalformedBodyMaker spoiler(seed + 1);
  std::mt19937_64 dice(seed + 2);
  std::bernoulli_distribution spoiled(settings.malformed);
  std::optional<tessaline_common::amqp::Channel> channel;
  std::optional<std::string> unconfirmed;  // the body being published until the broker confirms it
  auto next = Clock::now();
  std::uint64_t sent = 0;
  while (!settings.count || sent < *settings.count) {
    co_await sleep_until(next);
    if (!channel) {
      auto opened = co_await (*pool)->get_channel();
      if (opened) {
        if (auto confirming = co_await opened->enable_confirms(); !confirming) {
          opened = confirming.error();
        }
      }
      if (!opened) {
        spdlog::warn("no channel to publish on: {}", opened.error().display());
        next = Clock::now() + RETRY_DELAY;
        continue;
      }
      channel.emplace(std::move(*opened));
    }
    if (!unconfirmed) {
      const auto now = std::chrono::system_clock::now();
      unconfirmed = spoiled(dice) ? spoiler.next(generator, now).body
                                  : generator.next_evaluated_alert(now).dump();
    }
    // Counted once the broker has confirmed it; a body it did not confirm goes again on the
    // next channel (it may then arrive twice, never not at all).
    auto published = co_await channel->publish_confirmed(settings.exchange, "", *unconfirmed);
    if (!published) {
      spdlog::warn("publishing failed: {}", published.error().message());
      channel.reset();
      next = Clock::now() + RETRY_DELAY;
      continue;
    }
    unconfirmed.reset();
    ++sent;
    // Keep to the rate on average, but do not burst to catch up after a stall.
    next = std::max(next, Clock::now() - std::chrono::seconds(1)) +
           std::chrono::duration_cast<Clock::duration>(generator.next_delay(settings.rate));
  }
  spdlog::info("published {} alerts", sent);
  co_return 0;
}

}  // namespace orvane::sim

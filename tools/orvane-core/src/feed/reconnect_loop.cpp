#include "feed/reconnect_loop.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <random>

namespace orvane {

namespace {

bool coin_flip() {
  thread_local std::minstd_rand engine{std::random_device{}()};
  return (engine() & 1U) != 0;
}

}  // namespace

boost::asio::awaitable<ReconnectWait> wait_before_reconnect(
    ShutdownReceiver& shutdown, std::chrono::steady_clock::duration delay) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  auto sleep = [&timer]() -> boost::asio::awaitable<void> {
    co_await timer.async_wait(boost::asio::use_awaitable);
  };
  if (shutdown.has_senders() || shutdown.has_changed()) {
    // Both sides race; the order in which they are started decides a tie, so it is drawn anew.
    std::variant<std::monostate, bool> first;
    if (coin_flip()) {
      first = co_await (sleep() || shutdown.changed());
    } else {
      auto swapped = co_await (shutdown.changed() || sleep());
      if (swapped.index() == 0) {
        first.emplace<1>(std::get<0>(swapped));
      }
    }
    if (first.index() == 1) {
      if (std::get<1>(first)) {
        co_return shutdown.value() ? ReconnectWait::shutdown_raised : ReconnectWait::signal_lowered;
      }
      // Every sender is gone: nothing can raise the signal any more, so sleep out the delay.
    } else {
      co_return ReconnectWait::delay_elapsed;
    }
  }
  co_await timer.async_wait(boost::asio::use_awaitable);
  co_return ReconnectWait::delay_elapsed;
}

}  // namespace orvane

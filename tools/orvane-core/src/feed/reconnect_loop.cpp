#include "feed/reconnect_loop.hpp"

#include <boost/asio/as_tuple.hpp>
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

boost::asio::awaitable<Ended> wait_delay_or_signal_change(
    ShutdownReceiver& shutdown, std::chrono::steady_clock::duration delay) {
  using namespace boost::asio::experimental::awaitable_operators;
  using boost::asio::as_tuple;
  using boost::asio::use_awaitable;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, delay);
  // A sleep that loses the race comes back cancelled: a value, not an exception.
  auto sleep = [&timer]() -> boost::asio::awaitable<void> {
    (void)co_await timer.async_wait(as_tuple(use_awaitable));
  };
  if (shutdown.has_senders() || shutdown.has_changed()) {
    // Started in a fixed order, the first side would win every tie (a signal sent as the delay
    // ends), so the order is drawn anew and neither side is favoured.
    std::variant<std::monostate, Ended> first;
    if (coin_flip()) {
      first = co_await (sleep() || shutdown.changed());
    } else {
      auto swapped = co_await (shutdown.changed() || sleep());
      if (swapped.index() == 0) {
        first.emplace<1>(std::get<0>(swapped));
      }
    }
    if (first.index() == 0) co_return Ended::done;
    if (std::get<1>(first) == Ended::done) {
      co_return shutdown.value() ? Ended::shutdown : Ended::cancelled;
    }
    // Every sender is gone: nothing can raise the signal any more, so sleep out the delay.
  }
  // Nothing cancels this wait but the runtime's end.
  (void)co_await timer.async_wait(as_tuple(use_awaitable));
  co_return Ended::done;
}

boost::asio::awaitable<Result<Ended>> until_shutdown(boost::asio::awaitable<Result<void>> attempt) {
  Result<void> ended = co_await std::move(attempt);
  if (!ended) co_return std::move(ended).error();
  co_return Ended::shutdown;
}

}  // namespace orvane

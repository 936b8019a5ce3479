#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace orvane {

// Suspends until cancelled, then returns (the cancellation is a value, not an exception): the
// side of a race that must never win on its own, which ends once the other side has won.
inline boost::asio::awaitable<void> wait_forever() {
  namespace asio = boost::asio;
  asio::steady_timer never(co_await asio::this_coro::executor,
                           asio::steady_timer::time_point::max());
  co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace orvane

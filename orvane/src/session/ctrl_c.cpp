#include "session/ctrl_c.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <csignal>

namespace orvane {

boost::asio::awaitable<void> listen_for_ctrl_c(ShutdownSender shutdown) {
  boost::asio::signal_set signals(co_await boost::asio::this_coro::executor);
  boost::system::error_code error;
  // A service manager's or `kill`'s SIGTERM and the hang-up of a closed terminal window take the
  // same road as Ctrl+C: the session ends as after a quit key, the terminal restored if it is
  // still there.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    if (!error) signals.add(number, error);
  }
  if (!error) {
    auto [wait_error, number] =
        co_await signals.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    error = wait_error;
  }
  if (error) {
    spdlog::error("Failed to listen for Ctrl+C: {}", error.message());
    co_return;
  }
  spdlog::info("Shutdown signal received");
  shutdown.send(true);
}

}  // namespace orvane

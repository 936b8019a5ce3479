/*
 * Opens a listening TCP socket and turns each accepted connection into a session coroutine that
 * runs on its own. Opening goes through open, option, bind and listen in that order, and a failing
 * step comes back as an error naming the step and the endpoint. The accept loop numbers its
 * clients from 1 and goes on accepting while earlier sessions are still running.
 */
#include "ws_server/listener.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>

namespace orvane::sim {

namespace asio = boost::asio;
using asio::ip::tcp;

Result<tcp::acceptor> open_listener(asio::io_context& io, const std::string& host,
                                    std::uint16_t port) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) return Error::msg(fmt::format("invalid address {}: {}", host, ec.message()));
  const tcp::endpoint endpoint(address, port);

  tcp::acceptor acceptor(io);
  // Captures ec by reference, so it reports the error of whichever step has just failed.
  const auto failed = [&](std::string_view step) {
    return Error::msg(ec.message())
        .context(fmt::format("Failed to {} on {}", step, endpoint_text(endpoint)));
  };
  if (acceptor.open(endpoint.protocol(), ec); ec) return failed("open a socket");
  // Has to come before bind; it lets a restarted server take a port whose old connections are
  // still in TIME_WAIT.
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec); ec) return failed("configure");
  if (acceptor.bind(endpoint, ec); ec) return failed("bind");
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return failed("listen");
  return acceptor;
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  if (address.is_v6()) return fmt::format("[{}]:{}", address.to_string(), endpoint.port());
  return fmt::format("{}:{}", address.to_string(), endpoint.port());
}

asio::awaitable<void> accept_clients(tcp::acceptor acceptor, StreamSettings settings) {
  const auto use_tuple = asio::as_tuple(asio::use_awaitable);
  std::uint64_t next_client = 1;
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
    // Closing the acceptor cancels the pending accept, which is the loop's way out; other errors
    // are retried.
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) {
      // Out of descriptors and the like: pause instead of spinning.
      spdlog::warn("accept failed: {}", ec.message());
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(200));
      co_await pause.async_wait(use_tuple);
      continue;
    }
    const std::uint64_t client = next_client++;
    // An exception that escapes a session arrives in this handler, so one failing client is logged
    // while the loop goes on accepting.
    asio::co_spawn(acceptor.get_executor(), run_session(std::move(socket), settings, client),
                   [client](std::exception_ptr failure) {
                     if (!failure) return;
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& error) {
                       spdlog::error("client {}: session failed: {}", client, error.what());
                     }
                   });
  }
}

}  // namespace orvane::sim

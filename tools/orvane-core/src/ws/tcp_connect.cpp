#include "ws/tcp_connect.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace orvane {

namespace {

using ContextExecutor = boost::asio::io_context::executor_type;

// Every asynchronous operation on an I/O object copies its executor a few times (work guards,
// associated executors), and Beast and the buffered reads add several operations per message:
// a copy of a strand is a count on a shared object and a call through the type erasure, a copy
// of the context's executor a pointer, and with the executor's type known (not an
// any_io_executor) neither the copies nor the work counts go through the type erasure.
// Completions still run on the task's strand, since each goes to its handler's executor (the
// awaiting coroutine's); a handler with none of its own must be bound to the strand where it is
// given.
std::optional<ContextExecutor> context_of(const boost::asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<boost::asio::strand<ContextExecutor>>()) {
    return strand->get_inner_executor();
  }
  if (const auto* context = executor.target<ContextExecutor>()) return *context;
  return std::nullopt;
}

}  // namespace

std::string io_error_text(const boost::system::error_code& ec) {
  // Resolver failures such as an unknown host belong to another category, whose values are not
  // errno numbers, so they must not reach os_error_text.
  if (ec.category() == boost::system::system_category()) {
    return "IO error: " + os_error_text(ec.value());
  }
  return "IO error: " + ec.message();
}

boost::asio::awaitable<Result<ContextSocket>> connect_tcp(std::string host, std::uint16_t port) {
  using boost::asio::as_tuple;
  using boost::asio::use_awaitable;
  using boost::asio::ip::tcp;
  auto executor = co_await boost::asio::this_coro::executor;

  // The resolver does its blocking lookup on a thread of its own; this task only waits.
  tcp::resolver resolver(executor);
  auto [resolve_ec, addresses] = co_await resolver.async_resolve(
      host, std::to_string(port), tcp::resolver::numeric_service, as_tuple(use_awaitable));
  if (resolve_ec) co_return Error::msg(io_error_text(resolve_ec));
  if (addresses.empty()) co_return Error::msg("could not resolve to any address");

  const auto context = context_of(executor);
  if (!context) co_return Error::msg("IO error: the connection needs an io_context to run on");
  ContextSocket socket(*context);
  auto [connect_ec, connected] =
      co_await boost::asio::async_connect(socket, addresses, as_tuple(use_awaitable));
  (void)connected;
  if (connect_ec) co_return Error::msg(io_error_text(connect_ec));
  co_return socket;
}

}  // namespace orvane

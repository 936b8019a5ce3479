#include "ws/tcp_connect.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace orvane {

namespace {
using RuntimeStrand = boost::asio::strand<boost::asio::io_context::executor_type>;
}  // namespace

// Every asynchronous operation on an I/O object copies its executor a few times (work guards,
// associated executors), and Beast and the buffered reads add several operations per message:
// a copy of a strand is a count on a shared object and a call through the type erasure, a copy
// of the context's executor a pointer. Completions still run on the task's strand, since each
// goes to its handler's executor (the awaiting coroutine's); a handler with none of its own
// must be bound to the strand where it is given.
boost::asio::any_io_executor io_object_executor(const boost::asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<RuntimeStrand>()) return strand->get_inner_executor();
  return executor;
}

std::string io_error_text(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category()) {
    return "IO error: " + os_error_text(ec.value());
  }
  return "IO error: " + ec.message();
}

boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> connect_tcp(std::string host,
                                                                         std::uint16_t port) {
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

  tcp::socket socket(io_object_executor(executor));
  auto [connect_ec, connected] =
      co_await boost::asio::async_connect(socket, addresses, as_tuple(use_awaitable));
  (void)connected;
  if (connect_ec) co_return Error::msg(io_error_text(connect_ec));
  co_return socket;
}

}  // namespace orvane

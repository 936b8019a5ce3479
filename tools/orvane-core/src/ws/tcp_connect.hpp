#pragma once

#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace orvane {

// Resolves `host` and tries each of its addresses on `port` in turn until one connects. Fails
// with the last connect error, or "could not resolve to any address" when there is none. The
// socket is made on io_object_executor() of the task's executor.
boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> connect_tcp(std::string host,
                                                                         std::uint16_t port);

// The executor to make an I/O object on for a task on `executor`: for a task on a strand of the
// runtime's context, the context's own executor (see the definition), else `executor` itself.
boost::asio::any_io_executor io_object_executor(const boost::asio::any_io_executor& executor);

// An I/O error as text: "IO error: Connection refused (os error 111)" for an operating-system
// error, else "IO error: " and the error's message.
std::string io_error_text(const boost::system::error_code& ec);

}  // namespace orvane

#pragma once

#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>

namespace orvane {

// A TCP socket on an io_context's own executor, whose type is known where it is used (see the
// definition of connect_tcp).
using ContextSocket =
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

// Resolves `host` and tries each of its addresses on `port` in turn until one connects. Fails
// with the last connect error, or "could not resolve to any address" when there is none. The
// task must run on an io_context, or a strand of one: the socket is made on that context.
boost::asio::awaitable<Result<ContextSocket>> connect_tcp(std::string host, std::uint16_t port);

// An I/O error as text: "IO error: Connection refused (os error 111)" for an operating-system
// error, else "IO error: " and the error's message.
std::string io_error_text(const boost::system::error_code& ec);

}  // namespace orvane

#pragma once

#include "ws_server/session.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace orvane::sim {

// A listening socket on host:port (port 0: the system picks one).
Result<boost::asio::ip::tcp::acceptor> open_listener(boost::asio::io_context& io,
                                                     const std::string& host, std::uint16_t port);

// "127.0.0.1:9002", or "[::1]:9002" for IPv6.
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

// Accepts clients until the acceptor is closed, each one served by a session of its own.
boost::asio::awaitable<void> accept_clients(boost::asio::ip::tcp::acceptor acceptor,
                                            StreamSettings settings);

}  // namespace orvane::sim

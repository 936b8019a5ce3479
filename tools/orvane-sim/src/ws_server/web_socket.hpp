#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace orvane::sim {

// The server side of one client's connection.
using WebSocket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

}  // namespace orvane::sim

#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <chrono>

namespace orvane {

inline constexpr std::chrono::seconds TCP_KEEPALIVE_IDLE{30};
inline constexpr std::chrono::seconds TCP_KEEPALIVE_INTERVAL{10};

// Switches TCP_NODELAY on (a failure is ignored) and keepalive on with 30 s of idle time before
// the first probe and 10 s between probes; the number of probes stays the system's. Returns
// whether keepalive and both times were accepted.
bool enable_tcp_keepalive(boost::asio::ip::tcp::socket::native_handle_type socket);

}  // namespace orvane

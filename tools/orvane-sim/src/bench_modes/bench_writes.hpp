#pragma once

#include "ws_server/session.hpp"
#include "ws_server/web_socket.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

// The write sides of the benchmark modes. Both write pre-framed bytes straight to the TCP stream
// (a server's frames are unmasked, so they are the same bytes on every connection) and then keep
// the connection open, silent, until the client leaves; the reason the writing stopped is returned
// only on a failed write.
namespace orvane::sim {

// The whole burst of settings.burst in as few, large writes as the socket takes.
boost::asio::awaitable<std::string> burst_writes(WebSocket& ws, const StreamSettings& settings,
                                                 std::uint64_t client_id);

// settings.count alerts at settings.rate per second on a fixed schedule, each with its own
// symbol, the time of each write recorded in the event log.
boost::asio::awaitable<std::string> paced_writes(WebSocket& ws, const StreamSettings& settings,
                                                 std::uint64_t seed, std::uint64_t client_id);

}  // namespace orvane::sim

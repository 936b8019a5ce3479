#pragma once

#include "quic/tls_client.hpp"
#include "quic_server/quic_script.hpp"
#include "util/error.hpp"
#include "ws_server/session.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::sim {

// What every QUIC connection follows.
struct QuicSettings {
  StreamSettings stream;  // rate, seed, count, api_key and ping interval, as over WebSocket
  std::shared_ptr<TlsCredentials> credentials;
  std::string auth_response = "{\"status\":\"ok\"}\n";  // sent for an accepted request, as it is
  bool end_after_response = false;  // finish the bidirectional stream after the response
  std::optional<std::vector<ScriptStep>> script;  // sent after authentication, instead of alerts
  // The burst mode's messages, each framed with its length, made once for every connection.
  std::shared_ptr<const std::vector<std::string>> burst;
  std::uint64_t idle_timeout_ns = 30'000'000'000;
};

// A UDP socket bound to host:port (port 0: the system picks one).
Result<boost::asio::ip::udp::socket> open_quic_listener(boost::asio::io_context& io,
                                                        const std::string& host,
                                                        std::uint16_t port);

// Serves QUIC clients on the socket until it is closed: one connection per client address.
boost::asio::awaitable<void> serve_quic(boost::asio::ip::udp::socket socket, QuicSettings settings);

}  // namespace orvane::sim

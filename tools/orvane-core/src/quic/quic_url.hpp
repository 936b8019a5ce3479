#pragma once

#include "util/error.hpp"

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Where one QUIC connection goes: the address to send to and the name the certificate must carry.
struct QuicServer {
  boost::asio::ip::udp::endpoint address;
  std::string server_name;  // an IP address as text (no brackets) or the host name of the URL

  friend bool operator==(const QuicServer&, const QuicServer&) = default;
};

// Reads a "quic://host:port" URL. An address literal (a.b.c.d:port or [v6]:port) is taken as it
// is; any other host is looked up with the system's blocking resolver and its first address used.
Result<QuicServer> parse_quic_url(std::string_view url);

// Reads a port number: decimal digits with an optional leading '+', at most 65535.
Result<std::uint16_t> parse_quic_port(std::string_view text);

// The wildcard address of the server's family, so that IPv6 servers can be reached too.
boost::asio::ip::udp::endpoint local_bind_address(const boost::asio::ip::udp::endpoint& server);

// An address as the log shows it: a.b.c.d:port or [v6]:port.
std::string endpoint_text(const boost::asio::ip::udp::endpoint& endpoint);

}  // namespace orvane

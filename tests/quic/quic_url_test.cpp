#include "quic/quic_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

namespace ip = boost::asio::ip;

struct AcceptedUrl {
  std::string url;
  std::string address;  // as endpoint_text writes it
  std::string server_name;
};

// The address and the name are compared separately because they differ in form: an IPv6 address
// has brackets in front of its port but none in the server name.
TEST(QuicUrl, GivesTheAddressAndTheServerName) {
  const AcceptedUrl cases[] = {
      {"quic://192.0.2.1:4433", "192.0.2.1:4433", "192.0.2.1"},
      {"quic://[2001:db8::1]:4433", "[2001:db8::1]:4433", "2001:db8::1"},
      // The name of a literal is the address in its canonical text.
      {"quic://[2001:0db8:0:0::1]:443", "[2001:db8::1]:443", "2001:db8::1"},
      {"quic://[::1]:0", "[::1]:0", "::1"},
      // A leading plus is no literal port, but the looked-up form accepts it.
      {"quic://127.0.0.1:+4433", "127.0.0.1:4433", "127.0.0.1"},
      // Without brackets an IPv6 address goes through the resolver, cut at its last colon.
      {"quic://::1:4433", "[::1]:4433", "::1"},
  };
  for (const auto& c : cases) {
    auto server = parse_quic_url(c.url);
    ASSERT_TRUE(server) << c.url << ": " << server.error().message();
    EXPECT_EQ(endpoint_text(server->address), c.address) << c.url;
    EXPECT_EQ(server->server_name, c.server_name) << c.url;
  }
}

TEST(QuicUrl, ANameIsLookedUpAndKeptAsTheServerName) {
  auto server = parse_quic_url("quic://localhost:4433");
  ASSERT_TRUE(server) << server.error().message();
  EXPECT_TRUE(server->address.address().is_loopback()) << endpoint_text(server->address);
  EXPECT_EQ(server->address.port(), 4433);
  EXPECT_EQ(server->server_name, "localhost");
}

TEST(QuicUrl, RefusesWithTheReason) {
  // The rows follow the order of the checks: the scheme, compared with case, then the presence of
  // a port, then its value. A bad port is reported before any lookup, so these names need not
  // resolve. 65536 is one above the largest 16-bit value, and the row with twenty digits must give
  // the same error although it overflows wider types too.
  const std::pair<std::string, std::string> cases[] = {
      {"QUIC://192.0.2.1:4433", "QUIC URL must start with quic://"},
      {"https://192.0.2.1:4433", "QUIC URL must start with quic://"},
      {"192.0.2.1:4433", "QUIC URL must start with quic://"},
      {"quic://alerts.example", "QUIC URL must include port: alerts.example"},
      {"quic://", "QUIC URL must include port: "},
      {"quic://alerts.example:", "Invalid port '': cannot parse integer from empty string"},
      {"quic://[::1]:", "Invalid port '': cannot parse integer from empty string"},
      {"quic://alerts.example:65536",
       "Invalid port '65536': number too large to fit in target type"},
      {"quic://alerts.example:99999999999999999999",
       "Invalid port '99999999999999999999': number too large to fit in target type"},
      {"quic://alerts.example:44a3", "Invalid port '44a3': invalid digit found in string"},
      {"quic://alerts.example:-1", "Invalid port '-1': invalid digit found in string"},
      {"quic://alerts.example:+", "Invalid port '+': invalid digit found in string"},
      {"quic://alerts.example:++1", "Invalid port '++1': invalid digit found in string"},
  };
  for (const auto& [url, message] : cases) {
    auto server = parse_quic_url(url);
    ASSERT_FALSE(server) << url;
    EXPECT_EQ(server.error().message(), message) << url;
  }
}

// The .invalid domain is reserved and has no addresses. The text after the prefix comes from the
// resolver and differs between systems, so the test requires only that there is some.
TEST(QuicUrl, ANameThatDoesNotResolveNamesTheHost) {
  auto server = parse_quic_url("quic://no-such-host.invalid:4433");
  ASSERT_FALSE(server);
  const std::string message(server.error().message());
  EXPECT_TRUE(message.starts_with("DNS resolution failed for 'no-such-host.invalid': ")) << message;
  EXPECT_GT(message.size(),
            std::string("DNS resolution failed for 'no-such-host.invalid': ").size());
}

TEST(QuicUrl, PortsReadAsUnsigned16Bit) {
  // Leading zeros do not mean octal: 0004433 is 4433. The rows include both ends of the range, 0
  // and 65535.
  const std::pair<std::string, std::uint16_t> cases[] = {
      {"0", 0}, {"4433", 4433}, {"+4433", 4433}, {"65535", 65535}, {"0004433", 4433}};
  for (const auto& [text, port] : cases) {
    auto parsed = parse_quic_port(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, port) << text;
  }
}

// A socket of one address family cannot send to the other, so the wildcard address must match the
// server's. Port 0 leaves the choice of the local port to the system.
TEST(QuicUrl, TheLocalEndpointTakesTheServersFamily) {
  const auto v4 = local_bind_address(ip::udp::endpoint(ip::make_address("192.0.2.1"), 4433));
  EXPECT_EQ(endpoint_text(v4), "0.0.0.0:0");
  const auto v6 = local_bind_address(ip::udp::endpoint(ip::make_address("2001:db8::1"), 4433));
  EXPECT_EQ(endpoint_text(v6), "[::]:0");
}

}  // namespace
}  // namespace orvane

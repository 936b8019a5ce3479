#include "quic/quic_url.hpp"

#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/ip/address.hpp>

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

namespace orvane {

namespace {

namespace ip = boost::asio::ip;

constexpr std::string_view QUIC_SCHEME = "quic://";

// Digits only, no sign, within 16 bits: the port of an address literal.
std::optional<std::uint16_t> literal_port(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Both checks are needed: 70000 gives a range error, while "80x" parses as 80 and only stops
  // short of the end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// a.b.c.d:port or [v6]:port, or nothing when the text is not such a literal.
std::optional<ip::udp::endpoint> address_literal(std::string_view rest) {
  boost::system::error_code ec;
  if (rest.starts_with('[')) {
    // For "[::1]:4433" the bracket closes at index 4, so the address is the 3 characters from
    // index 1 and the port starts at index 6.
    const auto close = rest.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    const auto address = ip::make_address_v6(std::string(rest.substr(1, close - 1)), ec);
    const auto port = literal_port(rest.substr(close + 2));
    if (ec || !port) return std::nullopt;
    return ip::udp::endpoint(address, *port);
  }
  // The first colon is enough for IPv4. An IPv6 address without brackets is cut short here and
  // fails as an IPv4 address.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto address = ip::make_address_v4(std::string(rest.substr(0, colon)), ec);
  const auto port = literal_port(rest.substr(colon + 1));
  if (ec || !port) return std::nullopt;
  return ip::udp::endpoint(address, *port);
}

// Lets unique_ptr free the resolver's list on every return path; it skips the deleter for a null
// list.
struct AddrinfoDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The first address the system's resolver gives for the host.
Result<ip::udp::endpoint> resolve_first(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type keeps the resolver from listing an address once for each type. No service is
  // passed, so the port is added by hand below.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  std::unique_ptr<addrinfo, AddrinfoDeleter> list(found);
  if (status != 0) {
    const std::string reason =
        status == EAI_SYSTEM ? os_error_text(errno) : std::string(gai_strerror(status));
    return Error::msg(fmt::format("DNS resolution failed for '{}': {}", host, reason));
  }
  // The resolver's order decides between IPv4 and IPv6; entries of other families are skipped.
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      sockaddr_in v4{};
      std::memcpy(&v4, entry->ai_addr, sizeof v4);
      ip::address_v4::bytes_type bytes{};
      // The bytes are already in network order, which is what address_v4 expects, so nothing is
      // swapped.
      std::memcpy(bytes.data(), &v4.sin_addr, bytes.size());
      return ip::udp::endpoint(ip::address_v4(bytes), port);
    }
    if (entry->ai_family == AF_INET6) {
      sockaddr_in6 v6{};
      std::memcpy(&v6, entry->ai_addr, sizeof v6);
      ip::address_v6::bytes_type bytes{};
      std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
      // The scope id ties a link-local address to its interface; without it such an address could
      // not be reached.
      return ip::udp::endpoint(ip::address_v6(bytes, v6.sin6_scope_id), port);
    }
  }
  return Error::msg(fmt::format("No addresses found for '{}'", host));
}

}  // namespace

Result<std::uint16_t> parse_quic_port(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  const char* reason = nullptr;
  std::uint16_t port = 0;
  // Tested on `text`, not `digits`: an empty port and a lone "+" get different messages.
  if (text.empty()) {
    reason = "cannot parse integer from empty string";
  } else if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    reason = "invalid digit found in string";
  } else {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Only digits get this far, so the one failure left is a value over 65535, such as 65536.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
      reason = "number too large to fit in target type";
    }
  }
  if (reason != nullptr) return Error::msg(fmt::format("Invalid port '{}': {}", text, reason));
  return port;
}

Result<QuicServer> parse_quic_url(std::string_view url) {
  if (!url.starts_with(QUIC_SCHEME)) return Error::msg("QUIC URL must start with quic://");
  const std::string_view rest = url.substr(QUIC_SCHEME.size());
  if (auto literal = address_literal(rest)) {
    // The name is the parsed address printed again, so "[0:0::1]:4433" gives "::1".
    return QuicServer{*literal, literal->address().to_string()};
  }
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return Error::msg(fmt::format("QUIC URL must include port: {}", rest));
  }
  auto port = parse_quic_port(rest.substr(colon + 1));
  if (!port) return port.error();
  std::string host(rest.substr(0, colon));
  auto address = resolve_first(host, *port);
  if (!address) return address.error();
  return QuicServer{*address, std::move(host)};
}

ip::udp::endpoint local_bind_address(const ip::udp::endpoint& server) {
  // Port 0 lets the kernel choose a free local port.
  if (server.address().is_v6()) return ip::udp::endpoint(ip::address_v6::any(), 0);
  return ip::udp::endpoint(ip::address_v4::any(), 0);
}

std::string endpoint_text(const ip::udp::endpoint& endpoint) {
  // The brackets keep the port apart from the address's own colons.
  if (endpoint.address().is_v6()) {
    return fmt::format("[{}]:{}", endpoint.address().to_string(), endpoint.port());
  }
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

}  // namespace orvane

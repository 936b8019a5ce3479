/*
 * Splits a ws or wss URL into what the later steps need: a bare host for resolving and TLS, and
 * the host and target as written for the upgrade request. It also shortens a URL for logging.
 */
#include "ws/ws_url.hpp"

#include <fmt/format.h>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>
#include <system_error>

namespace orvane {

Result<WsEndpoint> parse_ws_url(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return Error::msg(fmt::format("URL error: {}", parsed.error().message()));
  const boost::urls::url_view& view = *parsed;

  WsEndpoint endpoint;
  if (view.scheme_id() == boost::urls::scheme::ws) {
    endpoint.tls = false;
  } else if (view.scheme_id() == boost::urls::scheme::wss) {
    endpoint.tls = true;
  } else {
    return Error::msg("URL error: URL scheme not supported");
  }
  if (!view.has_authority() || view.encoded_host().empty()) {
    return Error::msg("URL error: No host name in the URL");
  }
  // host_address() drops the brackets of an IPv6 literal and decodes percent escapes.
  endpoint.host = view.host_address();
  if (view.has_port()) {
    // Read from the text: the parsed number silently wraps values above 65535.
    const std::string_view text = view.port();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) {
      return Error::msg("URL error: invalid port");
    }
    endpoint.port = static_cast<std::uint16_t>(value);
  } else {
    endpoint.port = endpoint.tls ? 443 : 80;
  }
  // Unlike host, this keeps IPv6 brackets and an explicit port, as in "[::1]:8080".
  endpoint.host_header = std::string(view.encoded_host_and_port());
  const std::string_view target = view.encoded_target();
  endpoint.target = target.starts_with('/') ? std::string(target) : fmt::format("/{}", target);
  return endpoint;
}

std::string_view url_for_log(std::string_view url) {
  // Without a '?', find returns npos and substr keeps the whole URL.
  return url.substr(0, url.find('?'));
}

}  // namespace orvane

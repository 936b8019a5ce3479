#pragma once

#include "util/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Where and how one WebSocket connection goes, taken from its URL.
struct WsEndpoint {
  bool tls = false;         // wss
  std::string host;         // without the brackets of an IPv6 literal; for resolving and TLS
  std::uint16_t port = 0;   // the URL's, else 80 (ws) or 443 (wss)
  std::string host_header;  // the URL's host and port as written, for the upgrade request
  std::string target;       // path and query, "/" when the path is empty

  friend bool operator==(const WsEndpoint&, const WsEndpoint&) = default;
};

// Reads a ws or wss URL. Fails with "URL error: ..." for a URL that does not parse, has another
// scheme or has no host.
Result<WsEndpoint> parse_ws_url(std::string_view url);

// The URL cut before its first '?', so that the api_key query never reaches the log.
std::string_view url_for_log(std::string_view url);

}  // namespace orvane

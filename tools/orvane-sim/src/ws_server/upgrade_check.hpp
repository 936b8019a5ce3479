#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::sim {

inline constexpr std::string_view ALERTS_PATH = "/api/ws/alerts";

// The status an upgrade request is refused with, or nothing when it may become a WebSocket: it
// must be a WebSocket upgrade for the alerts path and, when a key is required, carry that key in
// its api_key query parameter.
std::optional<boost::beast::http::status> upgrade_refusal(
    const boost::beast::http::request<boost::beast::http::string_body>& request,
    const std::optional<std::string>& required_api_key);

}  // namespace orvane::sim

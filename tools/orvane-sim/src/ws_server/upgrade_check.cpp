/*
 * Decides whether a request may become a WebSocket by running checks in order and returning the
 * status of the first that fails: upgrade headers, a parsable target, the path, then the key if
 * one is required.
 */
#include "ws_server/upgrade_check.hpp"

#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/url/parse.hpp>

namespace orvane::sim {

namespace http = boost::beast::http;

std::optional<http::status> upgrade_refusal(const http::request<http::string_body>& request,
                                            const std::optional<std::string>& required_api_key) {
  if (!boost::beast::websocket::is_upgrade(request)) return http::status::upgrade_required;
  const auto target = boost::urls::parse_origin_form(request.target());
  if (!target) return http::status::bad_request;
  if (target->path() != ALERTS_PATH) return http::status::not_found;
  if (!required_api_key) return std::nullopt;

  // The decoded parameter is compared, so a key with reserved characters may arrive escaped.
  const auto params = target->params();
  // Finds the first api_key parameter; a bare "?api_key" without an equals sign has no value and
  // is refused like a missing one.
  const auto key = params.find("api_key");
  if (key == params.end() || !(*key).has_value || (*key).value != *required_api_key) {
    return http::status::unauthorized;
  }
  return std::nullopt;
}

}  // namespace orvane::sim

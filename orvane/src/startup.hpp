#pragma once

#include "cli.hpp"
#include "config/config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The connection settings worked out once at start-up and kept for the whole run.
struct ConnectionSettings {
  std::optional<std::string> websocket_url;  // final: the API key already in its query
  std::optional<std::string> api_key;
  std::string protocol;
  std::string quic_url;
  std::optional<std::string> replay;  // a journal to replay instead of any feed
  ReplaySpeed speed;
};

enum class FeedKind { quic, websocket, rabbitmq, replay };

// Command-line values that replace file values: RabbitMQ URL, tier, line count, standard mode,
// watchlist.
void apply_overrides(Config& config, const Args& args);

// The effective settings. The file wins for the protocol and the QUIC URL; the command line and
// environment win for the WebSocket URL and the API key.
ConnectionSettings resolve_connection(const Args& args, const Config& config);

// Appends the API key to the URL's query, percent-encoded so that the key cannot change the
// query's structure. An absent or empty key leaves the URL as it is.
std::string compose_websocket_url(std::string_view url, const std::optional<std::string>& api_key);

// QUIC only for the protocol spelled exactly "quic"; then WebSocket when a URL is set.
FeedKind choose_feed(const ConnectionSettings& settings);

// The start-up banner, written to standard error.
std::string banner_text(std::string_view config_path, const ConnectionSettings& settings,
                        std::string_view rabbitmq_url);

}  // namespace orvane

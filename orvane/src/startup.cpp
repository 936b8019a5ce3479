/*
 * Settles the start-up choices: command-line values are laid over the configuration, the
 * connection settings are worked out, and from those come the kind of feed and the banner.
 * resolve_connection puts the API key into the WebSocket URL, and choose_feed then decides from
 * the finished settings. banner_text calls choose_feed itself, so it names the feed that function
 * picks for the same settings.
 */
#include "startup.hpp"

#include "display/symbol_list.hpp"
#include "ws/ws_url.hpp"

#include <amqp/uri_list.hpp>

#include <fmt/format.h>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace orvane {

void apply_overrides(Config& config, const Args& args) {
  if (args.rabbitmq_url) config.rabbitmq.url = *args.rabbitmq_url;
  if (args.tier) config.display.min_tier = *args.tier;
  if (args.lines) config.display.display_lines = *args.lines;
  // A plain flag works one way: it can select standard mode, but leaving it out keeps the file's
  // mode. no_restore below behaves alike.
  if (args.standard) config.display.display_mode = DisplayMode::standard;
  if (args.watch) config.display.watchlist = display::split_symbols(*args.watch);
  if (args.journal) config.journal.path = *args.journal;
  if (args.notify) config.display.notify = *args.notify;
  if (args.color) config.display.color = *args.color;
  if (args.columns) config.display.columns = *args.columns;
  if (args.no_restore) config.journal.restore = false;
}

ConnectionSettings resolve_connection(const Args& args, const Config& config) {
  const ConnectionConfig& file = config.connection;
  ConnectionSettings settings;
  // Needed before the URL is composed below. A key that is present but empty still beats the
  // file's, and the URL then gets no key.
  settings.api_key = args.api_key ? args.api_key : file.api_key;
  settings.protocol = file.protocol.value_or(args.protocol);
  settings.quic_url = file.quic_url.value_or(args.quic_url);
  const auto& url = args.websocket_url ? args.websocket_url : file.websocket_url;
  if (url) settings.websocket_url = compose_websocket_url(*url, settings.api_key);
  settings.replay = args.replay;
  settings.speed = args.speed;
  return settings;
}

// The separator depends on whether a query has begun: with the key a&b, a URL ending in /feed
// gains ?api_key=a%26b, one ending in /feed?x=1 gains &api_key=a%26b. Calling this on its own
// result would add the key twice.
std::string compose_websocket_url(std::string_view url, const std::optional<std::string>& api_key) {
  if (!api_key || api_key->empty()) return std::string(url);
  const char separator = url.find('?') == std::string_view::npos ? '?' : '&';
  return fmt::format("{}{}api_key={}", url, separator,
                     boost::urls::encode(*api_key, boost::urls::unreserved_chars));
}

// The order is the priority: a replay overrides every live feed, and "quic" wins even when a
// WebSocket URL is set. Any other protocol text has no say here.
FeedKind choose_feed(const ConnectionSettings& settings) {
  if (settings.replay) return FeedKind::replay;
  if (settings.protocol == "quic") return FeedKind::quic;
  if (settings.websocket_url) return FeedKind::websocket;
  return FeedKind::rabbitmq;
}

std::string banner_text(std::string_view config_path, const ConnectionSettings& settings,
                        std::string_view rabbitmq_url) {
  std::string connection;
  // The optionals dereferenced below are set because choose_feed returns websocket or replay only
  // when the matching one has a value.
  switch (choose_feed(settings)) {
    case FeedKind::quic:
      connection = fmt::format("Connection: QUIC ({}){}", settings.quic_url,
                               settings.api_key ? " (with auth)" : "");
      break;
    case FeedKind::websocket:
      // The query is never shown, with or without an API key setting: a key written into the URL
      // itself ("?api_key=...") is as secret as one given apart.
      connection = settings.api_key ? fmt::format("Connection: WebSocket ({} (with auth))",
                                                  url_for_log(*settings.websocket_url))
                                    : fmt::format("Connection: WebSocket ({})",
                                                  url_for_log(*settings.websocket_url));
      break;
    case FeedKind::rabbitmq:
      connection = fmt::format("Connection: RabbitMQ ({})",
                               tessaline_common::amqp::mask_password_list(rabbitmq_url));
      break;
    case FeedKind::replay:
      // No factor means no fixed speed, shown as "max".
      connection = settings.speed.factor
                       ? fmt::format("Connection: replay of {} (speed {})", *settings.replay,
                                     *settings.speed.factor)
                       : fmt::format("Connection: replay of {} (speed max)", *settings.replay);
      break;
  }
  return fmt::format("Starting Orvane\nConfig: {}\n{}\n\n", config_path, connection);
}

}  // namespace orvane

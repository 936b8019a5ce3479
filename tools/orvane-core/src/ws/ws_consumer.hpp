#pragma once

#include "feed/alert_channel.hpp"
#include "feed/reconnect_loop.hpp"
#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>

namespace orvane {

class Journal;

// The WebSocket feed's lines in the reconnect loop.
inline constexpr LoopTexts WS_LOOP_TEXTS{
    .failed = "WebSocket error: {}",
    .shutdown_requested = "Shutdown requested, stopping WebSocket consumer",
    .reconnecting = "Reconnecting to WebSocket...",
};

// The application-level answer to {"type":"Ping"}.
inline constexpr std::string_view APP_PONG_TEXT = R"({"type":"Pong"})";

// How long the closing handshake may take on shutdown before the connection is simply dropped.
// The Close frame is sent at once; the wait is only for the server's answer, which a server that
// has stalled never gives, and the quit key must not hang on it.
inline constexpr std::chrono::milliseconds WS_CLOSE_TIMEOUT{500};

// The WebSocket feed: one ws or wss URL, with the api_key query already in it.
class WsConsumer {
 public:
  // Its lines in the reconnect loop of its feed task, `run` (feed/reconnect_loop.hpp).
  static constexpr const LoopTexts& LOOP_TEXTS = WS_LOOP_TEXTS;

  explicit WsConsumer(std::string url) : url_(std::move(url)) {}

  const std::string& url() const { return url_; }

  // One connection attempt: connect, upgrade, then read until the shutdown signal (success,
  // after a Close frame was sent) or until the connection fails or ends (an error with its text).
  // Sends `ConnectedEvent`, alerts, news and status events on `events`.
  boost::asio::awaitable<Result<void>> connect_and_stream(AlertSender& events,
                                                          ShutdownReceiver& shutdown) const;

  // Journals what the feed hands over; none (the default): nothing. The journal must outlive
  // the feed task.
  void set_journal(Journal* journal) { journal_ = journal; }

 private:
  std::string url_;
  Journal* journal_ = nullptr;
};

}  // namespace orvane

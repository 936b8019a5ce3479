#pragma once

#include "feed/alert_channel.hpp"
#include "feed/reconnect_loop.hpp"
#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace orvane {

class Journal;

// The QUIC feed's lines in the reconnect loop.
inline constexpr LoopTexts QUIC_LOOP_TEXTS{
    .failed = "QUIC alert error: {}",
    .shutdown_requested = "Shutdown requested, stopping QUIC alert consumer",
    .reconnecting = "Reconnecting to QUIC alerts...",
};

// The QUIC feed: a quic://host:port URL and the optional API key sent when authenticating.
class QuicConsumer {
 public:
  // Its lines in the reconnect loop of its feed task, `run` (feed/reconnect_loop.hpp).
  static constexpr const LoopTexts& LOOP_TEXTS = QUIC_LOOP_TEXTS;

  QuicConsumer(std::string url, std::optional<std::string> api_key)
      : url_(std::move(url)), api_key_(std::move(api_key)) {}

  const std::string& url() const { return url_; }
  const std::optional<std::string>& api_key() const { return api_key_; }

  // One connection attempt: connect, authenticate, then take one message per unidirectional
  // stream until the shutdown signal (success, after closing with code 0 and "shutdown") or until
  // the connection fails (an error with its text). A change of the signal during the handshake
  // ends the attempt with success at once.
  boost::asio::awaitable<Result<void>> connect_and_stream(AlertSender& events,
                                                          ShutdownReceiver& shutdown) const;

  // Journals what the feed hands over; none (the default): nothing. The journal must outlive
  // the feed task.
  void set_journal(Journal* journal) { journal_ = journal; }

 private:
  std::string url_;
  std::optional<std::string> api_key_;
  Journal* journal_ = nullptr;
};

}  // namespace orvane

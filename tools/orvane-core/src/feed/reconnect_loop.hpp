#pragma once

#include "feed/alert_channel.hpp"
#include "feed/ended.hpp"
#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <concepts>
#include <string>
#include <string_view>

namespace orvane {

// The pause between a failed connection attempt and the next one.
inline constexpr std::chrono::steady_clock::duration RECONNECT_DELAY = std::chrono::seconds(5);

// Waits `delay` (done) or for a change of the signal, whichever comes first: raised (shutdown) or
// lowered (cancelled); when both are ready the choice is random. A signal whose senders are all
// gone can no longer change: the full delay is then waited. It paces the reconnect loop's
// attempts, the replay's gaps and the RabbitMQ feed's declaration retries.
boost::asio::awaitable<Ended> wait_delay_or_signal_change(
    ShutdownReceiver& shutdown, std::chrono::steady_clock::duration delay);

// What a feed gives the reconnect loop: its attempt (which, when it did not fail, saw the
// shutdown signal, and the loop ends; or lost the connection it made, and the loop goes on as
// after a failure, unlogged), its lines (each written where it is logged, in the feed's words)
// and whether, after a failed or lost attempt, it has more to try at once (another node, say)
// before the delay.
template <class Feed>
concept ReconnectingFeed = requires(Feed& feed, const Error& error) {
  { feed.attempt() } -> std::same_as<boost::asio::awaitable<Result<Ended>>>;
  feed.failed(error);         // an attempt's error
  feed.shutdown_requested();  // the signal found raised before an attempt
  feed.reconnecting();        // before an attempt that follows a failed or lost one
  { feed.retry_at_once() } -> std::same_as<bool>;
};

// An attempt of a feed that runs until it sees the shutdown signal (success) or fails.
boost::asio::awaitable<Result<Ended>> until_shutdown(boost::asio::awaitable<Result<void>> attempt);

// The texts of a feed's lines in the reconnect loop; fmt checks the error line's format when the
// table is compiled.
struct LoopTexts {
  fmt::format_string<std::string> failed;  // ERROR, with the error's text
  std::string_view shutdown_requested;     // INFO
  std::string_view reconnecting;           // INFO
};

// A feed's lines in the reconnect loop, from its texts.
struct LoopLog {
  const LoopTexts& texts;

  void failed(const Error& error) const { spdlog::error(texts.failed, error_text(error)); }
  void shutdown_requested() const { spdlog::info("{}", texts.shutdown_requested); }
  void reconnecting() const { spdlog::info("{}", texts.reconnecting); }
};

// A feed whose attempt (`connect_and_stream`) runs until it sees the signal or fails, and which
// waits the delay after every failure: the WebSocket and QUIC feeds.
template <class Consumer>
struct UntilShutdownFeed : LoopLog {
  const Consumer& consumer;
  AlertSender& events;
  ShutdownReceiver& shutdown;

  boost::asio::awaitable<Result<Ended>> attempt() const {
    return until_shutdown(consumer.connect_and_stream(events, shutdown));
  }
  static bool retry_at_once() { return false; }
};

// A feed whose attempt runs until it sees the signal or fails, with its lines in the loop.
template <class Consumer>
concept UntilShutdownConsumer = requires(const Consumer& consumer, AlertSender& events,
                                         ShutdownReceiver& shutdown) {
  {
    consumer.connect_and_stream(events, shutdown)
    } -> std::same_as<boost::asio::awaitable<Result<void>>>;
  { Consumer::LOOP_TEXTS } -> std::convertible_to<const LoopTexts&>;
};

// The reconnect loop shared by the feeds: attempts until an attempt sees the shutdown signal or
// the signal is raised between attempts. After a failed attempt it hands the error to the feed;
// after a failed or lost one it sends `DisconnectedEvent`, then attempts again at once if the feed
// says so (with the reconnecting line), else after `delay` (the line once the delay is over; none
// when a lowered signal cut it short). Never fails.
template <ReconnectingFeed Feed>
boost::asio::awaitable<void> run_reconnect_loop(
    Feed& feed, AlertSender& events, ShutdownReceiver& shutdown,
    std::chrono::steady_clock::duration delay = RECONNECT_DELAY);

// The feed task of the WebSocket and QUIC feeds: the reconnect loop around `connect_and_stream`,
// the delay after every failure. Always finishes with success, once it has seen the signal.
template <UntilShutdownConsumer Consumer>
boost::asio::awaitable<Result<void>> run(Consumer consumer, AlertSender events,
                                         ShutdownReceiver shutdown);

}  // namespace orvane

#include "feed/reconnect_loop_impl.hpp"

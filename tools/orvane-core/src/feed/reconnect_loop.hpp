#pragma once

#include "feed/alert_channel.hpp"
#include "feed/shutdown_signal.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <concepts>
#include <string>
#include <string_view>

namespace orvane {

// The pause between a failed connection attempt and the next one.
inline constexpr std::chrono::steady_clock::duration RECONNECT_DELAY = std::chrono::seconds(5);

// The log lines that tell one feed's loop from another's.
struct FeedLogTexts {
  std::string_view shutdown_requested;  // INFO when the signal is found raised before an attempt
  std::string_view error_format;        // ERROR after a failed attempt; "{}" is the error text
  std::string_view reconnecting;        // INFO after the full delay
};

// How the wait between attempts ended.
enum class ReconnectWait { delay_elapsed, shutdown_raised, signal_lowered };

// Waits `delay` or for a change of the signal, whichever comes first; when both are ready the
// choice is random. A signal whose senders are all gone can no longer change: the full delay is
// then waited.
boost::asio::awaitable<ReconnectWait> wait_before_reconnect(
    ShutdownReceiver& shutdown, std::chrono::steady_clock::duration delay);

// The reconnect loop shared by the feeds: attempts until an attempt succeeds (which it does
// only after it saw the shutdown signal) or the signal is raised between attempts. After each
// failed attempt it logs the error, sends `DisconnectedEvent` and waits `delay`. Never fails.
template <class Attempt>
requires requires(Attempt attempt) {
  { attempt() } -> std::same_as<boost::asio::awaitable<Result<void>>>;
}
boost::asio::awaitable<void> run_reconnect_loop(
    Attempt attempt, AlertSender& events, ShutdownReceiver& shutdown, const FeedLogTexts& texts,
    std::chrono::steady_clock::duration delay = RECONNECT_DELAY);

}  // namespace orvane

#include "feed/reconnect_loop_impl.hpp"

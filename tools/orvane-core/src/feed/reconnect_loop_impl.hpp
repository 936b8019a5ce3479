/*
 * Alternates between an attempt and a wait until an attempt succeeds or the shutdown signal reads
 * true.
 */
#pragma once

// The body of the reconnect loop template; included by reconnect_loop.hpp only.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace orvane {

template <class Attempt>
requires requires(Attempt attempt) {
  { attempt() } -> std::same_as<boost::asio::awaitable<Result<void>>>;
}
boost::asio::awaitable<void> run_reconnect_loop(Attempt attempt, AlertSender& events,
                                                ShutdownReceiver& shutdown,
                                                const FeedLogTexts& texts,
                                                std::chrono::steady_clock::duration delay) {
  for (;;) {
    // Checked at the top of each round, so a signal raised during a failed attempt or a lost race
    // in the wait is still seen before the next attempt.
    if (shutdown.value()) {
      spdlog::info(fmt::runtime(texts.shutdown_requested));
      co_return;
    }
    Result<void> outcome = co_await attempt();
    if (outcome) co_return;
    spdlog::error(fmt::runtime(texts.error_format), error_text(outcome.error()));
    events.send(DisconnectedEvent{});  // a receiver that is gone is no reason to stop
    switch (co_await wait_before_reconnect(shutdown, delay)) {
      case ReconnectWait::delay_elapsed:
        spdlog::info(fmt::runtime(texts.reconnecting));
        break;
      case ReconnectWait::shutdown_raised:
        co_return;
      // The signal was sent but reads false, so the next attempt starts at once, without the rest
      // of the delay.
      case ReconnectWait::signal_lowered:
        break;
    }
  }
}

}  // namespace orvane

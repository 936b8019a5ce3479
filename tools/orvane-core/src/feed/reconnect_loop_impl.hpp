#pragma once

// The bodies of the reconnect loop's templates; included by reconnect_loop.hpp only.

namespace orvane {

template <ReconnectingFeed Feed>
boost::asio::awaitable<void> run_reconnect_loop(Feed& feed, AlertSender& events,
                                                ShutdownReceiver& shutdown,
                                                std::chrono::steady_clock::duration delay) {
  for (;;) {
    if (shutdown.value()) {
      feed.shutdown_requested();
      co_return;
    }
    Result<Ended> outcome = co_await feed.attempt();
    if (outcome && *outcome == Ended::shutdown) co_return;
    if (!outcome) feed.failed(outcome.error());
    events.send(DisconnectedEvent{});  // a receiver that is gone is no reason to stop
    if (feed.retry_at_once()) {
      feed.reconnecting();
      continue;
    }
    switch (co_await wait_delay_or_signal_change(shutdown, delay)) {
      case Ended::done:
        feed.reconnecting();
        break;
      case Ended::shutdown:
        co_return;
      case Ended::cancelled:  // a lowered signal cut the delay short
      case Ended::lost:       // (never: a signal that can no longer change is waited out)
        break;
    }
  }
}

template <UntilShutdownConsumer Consumer>
boost::asio::awaitable<Result<void>> run(Consumer consumer, AlertSender events,
                                         ShutdownReceiver shutdown) {
  UntilShutdownFeed<Consumer> steps{{Consumer::LOOP_TEXTS}, consumer, events, shutdown};
  co_await run_reconnect_loop(steps, events, shutdown);
  co_return Result<void>{};
}

}  // namespace orvane

/*
 * Drives `run_reconnect_loop` with scripted attempts in place of a real connection. A test starts
 * a script on a `LoopRun`, runs its `io_context` for a bounded time on the test's own thread, then
 * compares the attempt count, the captured log lines and the events left in the channel. The
 * scripts raise or lower the shutdown signal themselves, so the moment of a change relative to an
 * attempt is fixed by the code rather than by timing. A delay of one hour stands against a run of
 * ten seconds at most, so a second attempt or an early end shows that the delay was cut short or
 * skipped.
 */
#include "feed/reconnect_loop.hpp"

#include "log_capture.hpp"
#include "quic/quic_consumer.hpp"
#include "ws/ws_consumer.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using spdlog::level::err;
using spdlog::level::info;
using test::LogLine;

// One step of a scripted attempt: what it does, given the attempt number (from 1).
using Script = std::function<asio::awaitable<Result<Ended>>(int attempt)>;

// An attempt that runs until it sees the signal or fails, as the WebSocket and QUIC feeds' do.
using SignalScript = std::function<asio::awaitable<Result<void>>(int attempt)>;

// The text is taken by value because the body runs when the coroutine is awaited, after the
// caller's temporary string is gone.
asio::awaitable<Result<void>> fail_with(std::string text) {
  co_return Error::msg(text);
}

// A feed whose attempts follow a script, with the lines of a real feed.
struct ScriptedFeed : LoopLog {
  Script script;
  // A reference to the counter in `LoopRun`, so the count can still be read there after the feed
  // has been moved into the coroutine.
  int& attempts;
  // By default a failed attempt has nothing else to try at once, so the loop goes through its
  // delay.
  std::function<bool()> more_to_try = [] { return false; };

  // Counts before the call, so the first attempt gets 1. The script object must outlive the
  // returned coroutine, because a lambda's captures stay in the lambda and not in the coroutine
  // frame.
  asio::awaitable<Result<Ended>> attempt() { return script(++attempts); }
  bool retry_at_once() { return more_to_try(); }
};

// Runs the loop over a script on one thread with the given delay.
struct LoopRun {
  asio::io_context io;
  AlertChannel channel = AlertChannel::create();
  ShutdownSignal signal = ShutdownSignal::create();
  int attempts = 0;
  // Set after the loop has returned; stays false while the loop is still waiting or when it threw.
  bool finished = false;

  // Adapts a script that returns `Result<void>` to the `Result<Ended>` the loop expects, by way of
  // `until_shutdown`.
  void start(SignalScript script, std::chrono::steady_clock::duration delay,
             const LoopTexts& texts = WS_LOOP_TEXTS) {
    start_feed(
        ScriptedFeed{{texts},
                     [script = std::move(script)](int n) { return until_shutdown(script(n)); },
                     attempts},
        delay);
  }

  // Can be called once for each `LoopRun`, since it moves the channel's sender into the coroutine.
  // The lambda owns the feed, and `co_spawn` keeps the lambda alive until the coroutine ends, so
  // the loop may hold references to it.
  template <class Feed>
  void start_feed(Feed feed, std::chrono::steady_clock::duration delay) {
    asio::co_spawn(
        io,
        [this, feed = std::move(feed), delay,
         events = std::move(channel.sender)]() mutable -> asio::awaitable<void> {
          // The copy is made when the coroutine first runs, inside `run_for`. A change sent before
          // that and not yet seen by the original is unseen by the copy too.
          ShutdownReceiver shutdown = signal.receiver;
          co_await run_reconnect_loop(feed, events, shutdown, delay);
          finished = true;
        },
        [](const std::exception_ptr& error) {
          // Throws out of `run_for` into the test, so an exception in the loop fails the test
          // instead of being lost.
          if (error) std::rethrow_exception(error);
        });
  }

  // Takes the events out of the channel without waiting, so a second call would not return the
  // same events again.
  std::vector<std::size_t> event_kinds() {
    std::vector<ConsumerEvent> events;
    std::vector<std::size_t> kinds;
    (void)channel.receiver.try_receive_many(events, SIZE_MAX);
    kinds.reserve(events.size());
    for (const ConsumerEvent& event : events) kinds.push_back(event.index());
    return kinds;
  }
};

// The position of this alternative in the `ConsumerEvent` variant, as given by `index()`. It has
// to follow any change to the order of the alternatives.
constexpr std::size_t disconnected = 4;

TEST(ReconnectLoop, ASignalRaisedBeforeTheStartEndsTheLoopWithoutAnAttempt) {
  test::LogCapture log;
  LoopRun run;
  run.signal.sender.send(true);
  run.start([](int) { return fail_with("never"); }, 1h);
  // Ten seconds is an upper bound: `run_for` returns as soon as no work is left, so a passing run
  // ends at once.
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 0);
  EXPECT_TRUE(run.event_kinds().empty());
  EXPECT_EQ(log.lines(),
            (std::vector<LogLine>{{info, "Shutdown requested, stopping WebSocket consumer"}}));
}

TEST(ReconnectLoop, EachFailedAttemptIsLoggedAnsweredWithDisconnectedAndRetriedAfterTheDelay) {
  test::LogCapture log;
  LoopRun run;
  // Attempts 1 to 3 fail and the fourth raises the signal, which gives three pairs of log lines
  // and three events. The QUIC texts show that the wording comes from the feed and is not fixed in
  // the loop.
  run.start(
      [&run](int attempt) -> asio::awaitable<Result<void>> {
        if (attempt <= 3) co_return Error::msg("refused " + std::to_string(attempt));
        run.signal.sender.send(true);
        co_return Result<void>{};  // an attempt succeeds only after it saw the signal
      },
      10ms, QUIC_LOOP_TEXTS);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 4);
  const std::vector<LogLine> expected{
      {err, "QUIC alert error: refused 1"}, {info, "Reconnecting to QUIC alerts..."},
      {err, "QUIC alert error: refused 2"}, {info, "Reconnecting to QUIC alerts..."},
      {err, "QUIC alert error: refused 3"}, {info, "Reconnecting to QUIC alerts..."},
  };
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(run.event_kinds(),
            (std::vector<std::size_t>{disconnected, disconnected, disconnected}));
}

TEST(ReconnectLoop, TheErrorLineCarriesTheWholeContextChain) {
  test::LogCapture log;
  LoopRun run;
  run.start(
      [&run](int) -> asio::awaitable<Result<void>> {
        // Raised before the failure is returned, so the wait after the first attempt ends the loop
        // while the error is still logged.
        run.signal.sender.send(true);
        co_return Error::msg("Connection refused").context("connect to 127.0.0.1:9");
      },
      1h);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  // The context added last comes first in the line, followed by the original cause.
  EXPECT_EQ(log.count({err, "WebSocket error: connect to 127.0.0.1:9: Connection refused"}), 1U);
}

TEST(ReconnectLoop, ASignalRaisedDuringTheWaitEndsItAtOnceWithoutFurtherLines) {
  test::LogCapture log;
  LoopRun run;
  run.start([](int) { return fail_with("unreachable"); }, 1h);
  asio::co_spawn(
      run.io,
      [&run]() -> asio::awaitable<void> {
        asio::steady_timer timer(run.io, 20ms);
        co_await timer.async_wait(asio::use_awaitable);
        run.signal.sender.send(true);
      },
      asio::detached);
  run.io.run_for(10s);  // the delay is an hour: only the signal can end the loop in time
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 1);
  EXPECT_EQ(log.lines(), (std::vector<LogLine>{{err, "WebSocket error: unreachable"}}));
  // The event is sent for the failed attempt although the signal ends the wait that follows.
  EXPECT_EQ(run.event_kinds(), (std::vector<std::size_t>{disconnected}));
}

TEST(ReconnectLoop, ASignalLoweredDuringTheWaitRetriesAtOnceWithoutTheReconnectingLine) {
  test::LogCapture log;
  LoopRun run;
  run.start(
      [&run](int attempt) -> asio::awaitable<Result<void>> {
        if (attempt == 1) {
          // The value was already false, but a send counts as a change even when the value stays
          // the same. The wait wakes, finds the signal not raised and goes on to attempt 2.
          run.signal.sender.send(false);  // seen by the wait that follows
          co_return Error::msg("first");
        }
        run.signal.sender.send(true);
        co_return Result<void>{};
      },
      1h);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 2);
  EXPECT_EQ(log.lines(), (std::vector<LogLine>{{err, "WebSocket error: first"}}));
}

TEST(ReconnectLoop, AShutdownSeenInsideAnAttemptEndsTheLoopWithNothingSent) {
  test::LogCapture log;
  LoopRun run;
  run.start(
      [&run](int) -> asio::awaitable<Result<void>> {
        // Copied before the raise is spawned, so the change is still unseen by the copy and
        // `changed()` returns.
        ShutdownReceiver watch = run.signal.receiver;  // a copy has seen what it has seen
        asio::co_spawn(
            run.io,
            [&run]() -> asio::awaitable<void> {
              run.signal.sender.send(true);
              co_return;
            },
            asio::detached);
        co_await watch.changed();
        co_return Result<void>{};
      },
      1h);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 1);
  // An attempt that ends by shutdown is neither a failure nor a lost connection, hence no error
  // line, no reconnecting line and no event.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(run.event_kinds().empty());
}

// The RabbitMQ feed's way with a list of nodes: a lost connection is no error line, and while the
// feed has another node to try the next attempt comes at once, after the reconnecting line.
TEST(ReconnectLoop, ALostOrFailedAttemptIsFollowedAtOnceWhileTheFeedHasMoreToTry) {
  test::LogCapture log;
  LoopRun run;
  ScriptedFeed feed{{WS_LOOP_TEXTS},
                    [&run](int attempt) -> asio::awaitable<Result<Ended>> {
                      if (attempt == 1) co_return Ended::lost;
                      if (attempt == 2) co_return Error::msg("next node refused");
                      run.signal.sender.send(true);
                      co_return Ended::shutdown;
                    },
                    run.attempts};
  // True after attempts 1 and 2, as 1 < 3 and 2 < 3, so both are followed at once. The third ends
  // by shutdown.
  feed.more_to_try = [&run] { return run.attempts < 3; };
  run.start_feed(std::move(feed), 1h);  // a wait would outlast the run
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 3);
  const std::vector<LogLine> expected{
      {info, "Reconnecting to WebSocket..."},
      {err, "WebSocket error: next node refused"},
      {info, "Reconnecting to WebSocket..."},
  };
  EXPECT_EQ(log.lines(), expected);
  // One event for the lost connection and one for the refused node; the shutdown adds none.
  EXPECT_EQ(run.event_kinds(), (std::vector<std::size_t>{disconnected, disconnected}));
}

TEST(ReconnectLoop, AGoneReceiverDoesNotStopTheLoop) {
  test::LogCapture log;
  LoopRun run;
  { AlertReceiver gone = std::move(run.channel.receiver); }
  // With the receiver gone the events reach nobody, yet the failures must still be retried.
  run.start(
      [&run](int attempt) -> asio::awaitable<Result<void>> {
        if (attempt < 5) co_return Error::msg("down");
        run.signal.sender.send(true);
        co_return Error::msg("down");  // the wait then sees the raised signal
      },
      1ms);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.attempts, 5);
  // Five failures but four reconnecting lines: the fifth attempt raised the signal before it
  // failed, so its wait ends the loop.
  EXPECT_EQ(log.count({err, "WebSocket error: down"}), 5U);
  EXPECT_EQ(log.count({info, "Reconnecting to WebSocket..."}), 4U);
}

TEST(ReconnectLoop, ASignalWithoutSendersNoLongerCutsTheDelayShort) {
  LoopRun run;
  run.start([](int) { return fail_with("down"); }, 1h);
  asio::co_spawn(
      run.io,
      [&run]() -> asio::awaitable<void> {
        // The last sender is destroyed when this coroutine returns, while the loop still has its
        // own receiver.
        ShutdownSender last = std::move(run.signal.sender);
        co_return;
      },
      asio::detached);
  // Without senders the value can never change; retrying at once would spin without pause.
  run.io.run_for(200ms);
  // The loop is still inside its one-hour delay, so it has neither returned nor tried again.
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.attempts, 1);
}

}  // namespace
}  // namespace orvane

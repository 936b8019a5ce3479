/*
 * Tests the loop that runs an attempt, reports its failure, waits for a delay and tries again
 * until the shutdown signal is raised. LoopRun holds the channel, the signal and a counter, and
 * runs the loop as a coroutine on its own io_context; each test supplies the attempts as a script.
 * A test starts the run, lets the io_context go for a bounded time and then compares the attempts,
 * the captured log lines and the queued events. LogCapture has to be created before the loop runs,
 * since it records only what is logged while it lives.
 */
#include "feed/reconnect_loop.hpp"

#include "log_capture.hpp"
#include "ws/ws_consumer.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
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

constexpr FeedLogTexts QUIC_TEXTS{
    .shutdown_requested = "Shutdown requested, stopping QUIC alert consumer",
    .error_format = "QUIC alert error: {}",
    .reconnecting = "Reconnecting to QUIC alerts...",
};

// One step of a scripted attempt: what it does, given the attempt number (from 1).
using Script = std::function<asio::awaitable<Result<void>>(int attempt)>;

// Takes the text by value, so that the coroutine keeps its own copy: the lambdas that call it have
// returned by the time it runs.
asio::awaitable<Result<void>> fail_with(std::string text) {
  co_return Error::msg(std::move(text));
}

// Runs the loop over `script` on one thread with the given delay, with `before` run first.
struct LoopRun {
  asio::io_context io;
  AlertChannel channel = AlertChannel::create();
  ShutdownSignal signal = ShutdownSignal::create();
  int attempts = 0;
  bool finished = false;

  // Can be called once per LoopRun, because it moves the channel's sender into the coroutine.
  // `texts` is kept by reference and must outlive the run.
  void start(Script script, std::chrono::steady_clock::duration delay,
             const FeedLogTexts& texts = WS_LOG_TEXTS) {
    asio::co_spawn(
        io,
        [this, script = std::move(script), delay, &texts,
         events = std::move(channel.sender)]() mutable -> asio::awaitable<void> {
          ShutdownReceiver shutdown = signal.receiver;
          // The counter goes up before the call, so the script sees 1 on its first attempt.
          co_await run_reconnect_loop([&] { return script(++attempts); }, events, shutdown, texts,
                                      delay);
          finished = true;
        },
        [](std::exception_ptr error) {
          // Throws out of io.run_for() and into the test, where asio::detached would drop the
          // exception silently.
          if (error) std::rethrow_exception(error);
        });
  }

  // Takes the events out of the channel while reading them, so a second call would find none. It
  // stops on an empty channel and on a closed one alike.
  std::vector<std::size_t> event_kinds() {
    std::vector<std::size_t> kinds;
    for (;;) {
      auto result = channel.receiver.try_receive();
      auto* event = std::get_if<ConsumerEvent>(&result);
      if (!event) return kinds;
      kinds.push_back(event->index());
    }
  }
};

// Compared with ConsumerEvent's variant index, so it has to follow any reordering of the
// alternatives.
constexpr std::size_t disconnected = 4;

TEST(ReconnectLoop, ASignalRaisedBeforeTheStartEndsTheLoopWithoutAnAttempt) {
  test::LogCapture log;
  LoopRun run;
  run.signal.sender.send(true);
  // With a delay of an hour, an attempt made by mistake would also leave `finished` false after
  // the ten seconds below.
  run.start([](int) { return fail_with("never"); }, 1h);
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
  run.start(
      [&run](int attempt) -> asio::awaitable<Result<void>> {
        // Attempts 1 to 3 fail and the fourth raises the signal and succeeds. That makes four
        // attempts but three pairs of log lines and three events.
        if (attempt <= 3) co_return Error::msg("refused " + std::to_string(attempt));
        run.signal.sender.send(true);
        co_return Result<void>{};  // an attempt succeeds only after it saw the signal
      },
      10ms, QUIC_TEXTS);
  // Returns as soon as the loop has ended; the ten seconds are only an upper limit.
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
        // Raised inside the attempt, so that the loop ends after this one failure and the error is
        // logged exactly once.
        run.signal.sender.send(true);
        co_return Error::msg("Connection refused").context("connect to 127.0.0.1:9");
      },
      1h);
  run.io.run_for(10s);
  EXPECT_TRUE(run.finished);
  // The context added last stands in front of its cause, with a colon and a space between them.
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
  // The event goes out before the wait, so it is there even though the wait was cut short. The
  // reconnecting line comes only after a full delay and is missing.
  EXPECT_EQ(run.event_kinds(), (std::vector<std::size_t>{disconnected}));
}

TEST(ReconnectLoop, ASignalLoweredDuringTheWaitRetriesAtOnceWithoutTheReconnectingLine) {
  test::LogCapture log;
  LoopRun run;
  run.start(
      [&run](int attempt) -> asio::awaitable<Result<void>> {
        if (attempt == 1) {
          // The value was false before as well: the send itself counts as a change and ends the
          // hour's wait. As the value is not raised, the loop goes on to attempt 2.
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
        // Subscribed before the inner coroutine is spawned, so that the raise still lies ahead of
        // this receiver.
        ShutdownReceiver watch = run.signal.sender.subscribe();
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
  // An attempt that returns success after the signal is no failure: it leaves neither an error
  // line nor a disconnected event.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(run.event_kinds().empty());
}

TEST(ReconnectLoop, AGoneReceiverDoesNotStopTheLoop) {
  test::LogCapture log;
  LoopRun run;
  { AlertReceiver gone = std::move(run.channel.receiver); }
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
  EXPECT_EQ(log.count({err, "WebSocket error: down"}), 5U);
  // Five failures but only four delays that ran to their end, since the fifth wait meets the
  // raised signal.
  EXPECT_EQ(log.count({info, "Reconnecting to WebSocket..."}), 4U);
}

TEST(ReconnectLoop, ASignalWithoutSendersNoLongerCutsTheDelayShort) {
  LoopRun run;
  run.start([](int) { return fail_with("down"); }, 1h);
  asio::co_spawn(
      run.io,
      [&run]() -> asio::awaitable<void> {
        // Runs after the loop has made its first attempt and is waiting, so the last sender
        // disappears in the middle of the delay.
        ShutdownSender last = std::move(run.signal.sender);
        co_return;
      },
      asio::detached);
  // Without senders the value can never change; retrying at once would spin without pause.
  run.io.run_for(200ms);
  EXPECT_FALSE(run.finished);
  // A second attempt within these 200 ms would mean that the closed signal had ended the hour's
  // delay.
  EXPECT_EQ(run.attempts, 1);
}

}  // namespace
}  // namespace orvane

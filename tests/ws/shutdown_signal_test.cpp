#include "feed/shutdown_signal.hpp"
#include "feed/shutdown_watch.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

// The timer runs on the awaiting coroutine's executor and lives in this coroutine's frame, so it
// lasts as long as the wait does.
asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(ShutdownSignal, ChangedReportsEachSendOnceAndValueFollowsTheLastSend) {
  asio::io_context io;
  // Named references, not a structured binding: the coroutine lambdas capture them, which
  // clang 14 (clang-tidy here) does not allow for bindings.
  ShutdownSignal signal = ShutdownSignal::create();
  ShutdownSender& sender = signal.sender;
  ShutdownReceiver& receiver = signal.receiver;
  EXPECT_FALSE(receiver.value());
  EXPECT_FALSE(receiver.has_changed());

  std::vector<std::string> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        EXPECT_EQ(co_await receiver.changed(), Ended::done);
        seen.push_back(receiver.value() ? "true" : "false");
        // The change was taken: the next wait needs a new send, even of the same value.
        auto next = co_await (receiver.changed() || sleep_for(20ms));
        seen.push_back(next.index() == 1 ? "no change yet" : "changed");
        EXPECT_EQ(co_await receiver.changed(), Ended::done);
        seen.push_back(receiver.value() ? "true" : "false");
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(5ms);
        EXPECT_TRUE(sender.send(true));
        co_await sleep_for(60ms);
        EXPECT_TRUE(sender.send(true));
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"true", "no change yet", "true"}));
  EXPECT_FALSE(receiver.has_changed());
}

// The look a feed takes before each step: a lowered change is marked seen (a wait raced against
// the signal would otherwise end at once on every turn), a raised one is reported, and once every
// sender is gone there is nothing left to race.
TEST(ShutdownWatch, MarksChangesSeenReportsARaiseAndStopsRacingWhenSendersAreGone) {
  auto signal = ShutdownSignal::create();
  // The watch works on this very receiver and not on a copy, which is why its effect shows in
  // signal.receiver below.
  ShutdownWatch watch(signal.receiver);
  EXPECT_FALSE(watch.raised());
  EXPECT_EQ(watch.to_race(), &signal.receiver);

  signal.sender.send(false);
  EXPECT_FALSE(watch.raised());
  // raised() took the change although it answered false.
  EXPECT_FALSE(signal.receiver.has_changed());

  signal.sender.send(true);
  EXPECT_TRUE(watch.raised());
  EXPECT_FALSE(signal.receiver.has_changed());
  EXPECT_TRUE(watch.raised()) << "the value stays raised once seen";

  { auto gone = std::move(signal.sender); }
  // Null tells the caller that no signal is left to wait for, so a step can be awaited on its own.
  EXPECT_EQ(watch.to_race(), nullptr);
}

TEST(ShutdownSignal, SendWithoutReceiversHasNoEffect) {
  auto [sender, receiver] = ShutdownSignal::create();
  { ShutdownReceiver gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(true));
}

TEST(ShutdownSignal, EverySenderGoneEndsTheWaitEveryTime) {
  asio::io_context io;
  auto signal = ShutdownSignal::create();
  ShutdownSender copy = signal.sender;
  std::vector<Ended> results;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        results.push_back(co_await signal.receiver.changed());
        results.push_back(co_await signal.receiver.changed());  // still closed: at once
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await sleep_for(5ms);
        { ShutdownSender first = std::move(signal.sender); }
        co_await sleep_for(20ms);
        EXPECT_TRUE(results.empty()) << "one sender remained";
        { ShutdownSender last = std::move(copy); }
      },
      asio::detached);
  io.run();
  EXPECT_EQ(results, (std::vector<Ended>{Ended::lost, Ended::lost}));
  EXPECT_FALSE(signal.receiver.has_senders());
}

// Copies count as ends of their own, and an end assigned over (by a copy or a move) leaves the
// signal it held.
TEST(ShutdownSignal, CopiesCountAndAnEndAssignedOverLeaves) {
  auto first = ShutdownSignal::create();
  auto second = ShutdownSignal::create();
  ShutdownSender copy = first.sender;
  first.sender = second.sender;
  EXPECT_TRUE(first.receiver.has_senders()) << "the copy remains";
  copy = std::move(second.sender);
  EXPECT_FALSE(first.receiver.has_senders());
  EXPECT_TRUE(second.receiver.has_senders()) << "two copies of its sender";
  first.sender = ShutdownSender(copy);
  copy = first.sender;
  EXPECT_TRUE(second.receiver.has_senders());

  ShutdownReceiver watching = second.receiver;
  second.receiver = first.receiver;
  EXPECT_TRUE(copy.send(true)) << "a copy of the receiver still watches";
  EXPECT_TRUE(watching.has_changed());
  watching = std::move(second.receiver);
  EXPECT_FALSE(copy.send(false)) << "no receiver of the second signal is left";
  EXPECT_FALSE(watching.value()) << "it now watches the first signal";
}

TEST(ShutdownSignal, ACancelledWaitEndsAsAValueAndDoesNotSwallowTheNextChange) {
  asio::io_context io;
  // Named references, not a structured binding: the coroutine lambdas capture them, which
  // clang 14 (clang-tidy here) does not allow for bindings.
  ShutdownSignal signal = ShutdownSignal::create();
  ShutdownSender& sender = signal.sender;
  ShutdownReceiver& receiver = signal.receiver;
  std::vector<std::string> seen;
  std::optional<Ended> lost;
  auto watch = [&]() -> asio::awaitable<void> { lost = co_await receiver.changed(); };
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto first = co_await (watch() || sleep_for(5ms));
        seen.push_back(first.index() == 1 ? "timer" : "changed");
        EXPECT_EQ(lost, Ended::cancelled) << "the wait that lost the race";
        sender.send(true);
        EXPECT_TRUE(receiver.has_changed());
        EXPECT_EQ(co_await receiver.changed(), Ended::done);
        seen.push_back(receiver.value() ? "raised" : "lowered");
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"timer", "raised"}));
}

TEST(ShutdownSignal, ARaiseFromAnotherThreadWakesEveryReceiver) {
  asio::thread_pool pool(2);
  auto [sender, receiver] = ShutdownSignal::create();
  // The copy keeps its own mark of what it has seen, so one receiver taking the change does not
  // use it up for the other.
  ShutdownReceiver second = receiver;
  // Takes the receiver by reference, so it must outlive the coroutine; the checks on both futures
  // below wait for that.
  auto wait = [](ShutdownReceiver& watch) -> asio::awaitable<bool> {
    co_await watch.changed();
    co_return watch.value();
  };
  auto a = asio::co_spawn(asio::make_strand(pool), wait(receiver), asio::use_future);
  auto b = asio::co_spawn(asio::make_strand(pool), wait(second), asio::use_future);
  // Gives both coroutines time to start waiting, so that the send has to wake them across threads.
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(sender.send(true));
  ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

}  // namespace
}  // namespace orvane

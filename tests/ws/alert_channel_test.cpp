#include "feed/alert_channel.hpp"
#include "feed/event_batch.hpp"

#include "channel_receive.hpp"

#include <gtest/gtest.h>
#include <boost/asio/as_tuple.hpp>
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
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

ConsumerEvent error_event(std::string text) {
  return ErrorEvent{std::move(text)};
}

// What one take without waiting finds: the error event's text, "empty" or "closed".
std::string take_one(AlertReceiver& receiver) {
  std::vector<ConsumerEvent> one;
  if (!receiver.try_receive_many(one, 1)) return "closed";
  if (one.empty()) return "empty";
  return std::get<ErrorEvent>(one.front()).text;
}

// The receiver's ready wait, as the main loop waits it; a lost race ends it as a value.
asio::awaitable<void> ready(AlertReceiver& receiver) {
  (void)co_await receiver.async_wait_ready(asio::as_tuple(asio::use_awaitable));
}

// Works for batches of ErrorEvent only; std::get throws for any other kind.
std::vector<std::string> texts_of(const std::vector<ConsumerEvent>& events) {
  std::vector<std::string> texts;
  texts.reserve(events.size());
  for (const ConsumerEvent& event : events) texts.push_back(std::get<ErrorEvent>(event).text);
  return texts;
}

// Batches keep the order of single items on both ends, take no more than asked, and report the
// end only once nothing is left.
TEST(AlertChannel, BatchesKeepOrderAndBoundsAndReportTheEndLast) {
  auto [sender, receiver] = AlertChannel::create();
  std::vector<ConsumerEvent> outgoing;
  outgoing.push_back(error_event("two"));
  outgoing.push_back(error_event("three"));
  EXPECT_TRUE(sender.send(error_event("one")));
  EXPECT_TRUE(sender.send_many(outgoing));
  // send_many takes the items out of the caller's vector and leaves it empty, ready to be filled
  // again.
  EXPECT_TRUE(outgoing.empty());
  EXPECT_TRUE(sender.send(error_event("four")));

  std::vector<ConsumerEvent> taken;
  // Four items are queued and the limit is 3, so "four" stays behind for the next call.
  EXPECT_TRUE(receiver.try_receive_many(taken, 3));
  EXPECT_EQ(texts_of(taken), (std::vector<std::string>{"one", "two", "three"}));
  { AlertSender gone = std::move(sender); }
  EXPECT_TRUE(receiver.try_receive_many(taken, 3)) << "an item is left after the last sender";
  // Items are appended to `taken`, which is not cleared first. The limit counts the items of one
  // call and not the vector's size: with three already in it and a limit of 3, one more still
  // arrives.
  EXPECT_EQ(texts_of(taken), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_FALSE(receiver.try_receive_many(taken, 3));
  EXPECT_EQ(taken.size(), 4U);
}

TEST(AlertChannel, AnEmptyBatchIsNoEndWhileTheSenderRemains) {
  auto [sender, receiver] = AlertChannel::create();
  std::vector<ConsumerEvent> taken;
  EXPECT_TRUE(receiver.try_receive_many(taken, 10));
  EXPECT_TRUE(taken.empty());
}

TEST(AlertChannel, ABatchSentAfterTheReceiverWentIsDroppedAndReported) {
  auto channel = AlertChannel::create();
  { AlertReceiver gone = std::move(channel.receiver); }
  std::vector<ConsumerEvent> outgoing;
  outgoing.push_back(error_event("lost"));
  EXPECT_FALSE(channel.sender.send_many(outgoing));
  // The batch is emptied even though the send failed, so its items cannot be sent again from this
  // vector.
  EXPECT_TRUE(outgoing.empty());
}

// One wake-up for a whole batch: a waiting receiver finds every item of it at once.
TEST(AlertChannel, AWaitingReceiverWakesToTheWholeBatch) {
  asio::io_context io;
  // Named references, not a structured binding: the coroutine lambdas capture them, which
  // clang 14 (clang-tidy here) does not allow for bindings.
  AlertChannel channel = AlertChannel::create();
  AlertSender& sender = channel.sender;
  AlertReceiver& receiver = channel.receiver;
  std::vector<std::string> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await ready(receiver);
        std::vector<ConsumerEvent> taken;
        receiver.try_receive_many(taken, 100);
        seen = texts_of(taken);
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, 10ms);
        co_await timer.async_wait(asio::use_awaitable);
        std::vector<ConsumerEvent> batch;
        for (const char* text : {"a", "b", "c"}) batch.push_back(error_event(text));
        sender.send_many(batch);
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AlertChannel, SendFailsOnceTheReceiverIsGone) {
  auto channel = AlertChannel::create();
  EXPECT_TRUE(channel.sender.send(DisconnectedEvent{}));
  { AlertReceiver gone = std::move(channel.receiver); }
  EXPECT_FALSE(channel.sender.send(DisconnectedEvent{}));
  EXPECT_FALSE(channel.sender.send(ConnectedEvent{}));
}

TEST(AlertChannel, WaitReadyCompletesForAnItemAndForTheEndWithoutTakingAnything) {
  asio::io_context io;
  AlertChannel channel = AlertChannel::create();
  AlertSender& sender = channel.sender;
  AlertReceiver& receiver = channel.receiver;
  std::vector<std::string> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await ready(receiver);
        seen.push_back(take_one(receiver));  // the item is still there
        co_await ready(receiver);
        seen.push_back(take_one(receiver));
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&, sender = std::move(sender)]() mutable -> asio::awaitable<void> {
        asio::steady_timer timer(io, 20ms);
        co_await timer.async_wait(asio::use_awaitable);
        sender.send(error_event("late"));
        co_await timer.async_wait(asio::use_awaitable);  // expired: completes at once
        AlertSender last = std::move(sender);
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"late", "closed"}));
}

TEST(AlertChannel, LosingARaceCancelsTheWaitAndLosesNoItem) {
  asio::io_context io;
  AlertChannel channel = AlertChannel::create();
  AlertSender& sender = channel.sender;
  AlertReceiver& receiver = channel.receiver;
  std::vector<std::string> seen;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, 10ms);
        auto first = co_await (ready(receiver) || timer.async_wait(asio::use_awaitable));
        seen.push_back(first.index() == 1 ? "timer" : "item");
        sender.send(error_event("after the race"));
        auto next = co_await test::next_event_of(receiver);
        seen.push_back(next ? std::get<ErrorEvent>(*next).text : "none");
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"timer", "after the race"}));
}

SpareRows rows_named(std::initializer_list<const char*> symbols) {
  SpareRows rows;
  for (const char* symbol : symbols) {
    auto row = std::make_unique<AlertRow>();
    row->symbol = symbol;
    rows.keep(std::move(row));
  }
  return rows;
}

std::vector<std::string> symbols_of(const SpareRows& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const RowHandle& row : rows) out.push_back(row->symbol);
  return out;
}

// An end assigned over leaves the channel it held as its destruction would, and takes the other's;
// the end moved from holds nothing.
TEST(AlertChannel, AnEndAssignedOverLeavesItsChannel) {
  static_assert(!std::is_copy_constructible_v<AlertSender>);
  static_assert(!std::is_copy_constructible_v<AlertReceiver>);
  auto first = AlertChannel::create();
  auto second = AlertChannel::create();
  first.sender = std::move(second.sender);
  EXPECT_EQ(take_one(first.receiver), "closed") << "the first channel lost its only sender";
  EXPECT_FALSE(second.sender.send(error_event("x"))) << "moved from";
  ASSERT_TRUE(first.sender.send(error_event("to the second")));
  EXPECT_EQ(take_one(second.receiver), "to the second");

  auto third = AlertChannel::create();
  second.receiver = std::move(third.receiver);
  EXPECT_FALSE(first.sender.send(error_event("x"))) << "the second channel lost its receiver";
  ASSERT_TRUE(third.sender.send(error_event("to the third")));
  EXPECT_EQ(take_one(second.receiver), "to the third");
  EXPECT_EQ(take_one(third.receiver), "closed") << "moved from";
}

// Rows the main loop gives back over the channel's return lane reach the feed when it takes them
// back; before the feed has first done so they are freed, so a feed that never decodes over them
// holds none. Both ends reach the same lane, and the lane holds the channel's state alive.
TEST(AlertChannel, RowsGivenBackReachTheFeedOnceItTakesThemBack) {
  auto [sender, receiver] = AlertChannel::create();
  const std::shared_ptr<AlertReturnLane> lane = receiver.return_lane();
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane, sender.return_lane());
  SpareRows spares;

  SpareRows back = rows_named({"A", "B"});
  lane->give_back(back);
  EXPECT_TRUE(back.empty());
  sender.return_lane()->take_back(spares);
  EXPECT_TRUE(spares.empty()) << "rows given back before anyone asked are not kept";

  back = rows_named({"C", "D"});
  lane->give_back(back);
  back = rows_named({"E"});
  lane->give_back(back);  // added to those waiting
  lane->take_back(spares);
  EXPECT_EQ(symbols_of(spares), (std::vector<std::string>{"C", "D", "E"}));

  // The lane keeps at most its bound; a feed that still has spares is topped up to it, and what
  // did not fit waits for its next turn.
  SpareRows many;
  for (std::size_t i = 0; i < MAX_SPARE_ROWS; ++i) many.keep(std::make_unique<AlertRow>());
  lane->give_back(many);
  EXPECT_TRUE(many.empty());
  back = rows_named({"F"});
  lane->give_back(back);
  lane->take_back(spares);
  EXPECT_EQ(spares.size(), MAX_SPARE_ROWS);
  spares = SpareRows();
  lane->take_back(spares);
  EXPECT_EQ(spares.size(), 3U);

  // Evaluated alerts given back go the same way, kept apart from the rows: a feed that takes
  // back rows only does not make the lane keep them.
  const auto alerts = [](std::size_t count) {
    SpareAlerts out;
    for (std::size_t i = 0; i < count; ++i) out.keep(std::make_unique<EvaluatedAlert>());
    return out;
  };
  SpareAlerts alerts_back = alerts(2);
  lane->give_back(alerts_back);
  SpareAlerts spare_alerts;
  lane->take_back(spare_alerts);
  EXPECT_TRUE(spare_alerts.empty()) << "alerts given back before anyone asked are not kept";
  alerts_back = alerts(3);
  lane->give_back(alerts_back);
  lane->take_back(spare_alerts);
  EXPECT_EQ(spare_alerts.size(), 3U);

  // The ends' lane outlives them; an end moved from has none.
  AlertSender moved = std::move(sender);
  EXPECT_EQ(sender.return_lane(), nullptr);
  EXPECT_EQ(moved.return_lane(), lane);
}

// A feed's batch decodes over the rows that came back and takes back, with each batch it sends,
// what the main loop gave back since; an evaluated-alert feed takes back only evaluated alerts.
TEST(EventBatch, DecodesOverWhatCameBackAndAsksOnlyForWhatItDecodes) {
  auto [sender, receiver] = AlertChannel::create();
  const std::shared_ptr<AlertReturnLane> lane = receiver.return_lane();
  EventBatch batch(sender);
  std::vector<ConsumerEvent> taken;

  batch.alert_target().symbol = "first";
  batch.add_target_alert();
  batch.flush();  // from here on the lane keeps evaluated alerts, but no rows
  ASSERT_TRUE(receiver.try_receive_many(taken, 10));
  ASSERT_EQ(taken.size(), 1U);
  const EvaluatedAlert* record = std::get<EvaluatedAlertHandle>(taken.front()).get();
  SpareAlerts alerts_back;
  alerts_back.keep(std::move(std::get<EvaluatedAlertHandle>(taken.front())));
  lane->give_back(alerts_back);

  batch.alert_target().symbol = "second";
  batch.add_target_alert();
  batch.flush();  // takes back the first record, for the next decode
  EXPECT_EQ(&batch.alert_target(), record) << "the record that came back is decoded over";
  SpareRows rows_back = rows_named({"R"});
  lane->give_back(rows_back);  // no feed has asked for rows: freed
  SpareRows rows;
  lane->take_back(rows);
  EXPECT_TRUE(rows.empty());
}

// The feed's thread sends while the main loop's strand on another thread takes: nothing is lost
// or reordered, and the end comes after the last item.
TEST(AlertChannel, AProducerThreadReachesAReceiverOnAnotherThreadInOrder) {
  constexpr int count = 8000;
  asio::thread_pool pool(2);
  AlertChannel channel = AlertChannel::create();
  AlertReceiver& receiver = channel.receiver;

  auto receiving = asio::co_spawn(
      asio::make_strand(pool),
      [&receiver]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto event = co_await test::next_event_of(receiver)) {
          got.push_back(std::stoi(std::get<ErrorEvent>(*event).text));
        }
        co_return got;
      },
      asio::use_future);

  std::thread producer([sender = std::move(channel.sender)] {
    // Single items and batches of two in turn, as a feed's flushes and its own events mix.
    std::vector<ConsumerEvent> batch;
    for (int i = 0; i < count; ++i) {
      if (i % 3 == 0) {
        sender.send(ErrorEvent{std::to_string(i)});
        continue;
      }
      batch.push_back(ErrorEvent{std::to_string(i)});
      if (i % 3 == 2) sender.send_many(batch);
    }
    sender.send_many(batch);
  });
  producer.join();

  ASSERT_EQ(receiving.wait_for(30s), std::future_status::ready);
  const std::vector<int> got = receiving.get();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], i);
}

}  // namespace
}  // namespace orvane

#include "feed/alert_channel.hpp"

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
#include <memory>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

ConsumerEvent error_event(std::string text) {
  return ErrorEvent{std::move(text)};
}

std::string error_text_of(const TryReceiveResult& result) {
  return std::get<ErrorEvent>(std::get<ConsumerEvent>(result)).text;
}

TEST(AlertChannel, DeliversInOrderThenReportsClosedAfterTheLastSender) {
  auto [sender, receiver] = AlertChannel::create();
  EXPECT_TRUE(std::holds_alternative<ChannelEmpty>(receiver.try_receive()));
  {
    AlertSender second = sender;
    EXPECT_TRUE(sender.send(error_event("one")));
    EXPECT_TRUE(second.send(error_event("two")));
    EXPECT_TRUE(sender.send(ConnectedEvent{}));
  }
  EXPECT_EQ(error_text_of(receiver.try_receive()), "one");
  { AlertSender gone = std::move(sender); }
  // Items queued before the last sender went are still delivered; then the channel is closed.
  EXPECT_EQ(error_text_of(receiver.try_receive()), "two");
  EXPECT_TRUE(
      std::holds_alternative<ConnectedEvent>(std::get<ConsumerEvent>(receiver.try_receive())));
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.try_receive()));
  EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.try_receive()));
}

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
  EXPECT_TRUE(outgoing.empty());
  EXPECT_TRUE(sender.send(error_event("four")));

  std::vector<ConsumerEvent> taken;
  EXPECT_TRUE(receiver.try_receive_many(taken, 3));
  EXPECT_EQ(texts_of(taken), (std::vector<std::string>{"one", "two", "three"}));
  { AlertSender gone = std::move(sender); }
  EXPECT_TRUE(receiver.try_receive_many(taken, 3)) << "an item is left after the last sender";
  EXPECT_EQ(texts_of(taken), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_FALSE(receiver.try_receive_many(taken, 3));
  EXPECT_EQ(taken.size(), 4U);
}

TEST(AlertChannel, AnEmptyBatchIsNoEndWhileSendersRemain) {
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
        co_await receiver.wait_ready();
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
  AlertSender sender = channel.sender;
  EXPECT_TRUE(sender.send(DisconnectedEvent{}));
  { AlertReceiver gone = std::move(channel.receiver); }
  EXPECT_FALSE(sender.send(DisconnectedEvent{}));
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
        co_await receiver.wait_ready();
        seen.push_back(error_text_of(receiver.try_receive()));  // the item is still there
        co_await receiver.wait_ready();
        seen.push_back(std::holds_alternative<ChannelClosed>(receiver.try_receive()) ? "closed"
                                                                                     : "?");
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
        auto first = co_await (receiver.wait_ready() || timer.async_wait(asio::use_awaitable));
        seen.push_back(first.index() == 1 ? "timer" : "item");
        sender.send(error_event("after the race"));
        auto next = co_await receiver.receive();
        seen.push_back(next ? std::get<ErrorEvent>(*next).text : "none");
      },
      asio::detached);
  io.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"timer", "after the race"}));
}

std::vector<RowHandle> rows_named(std::initializer_list<const char*> symbols) {
  std::vector<RowHandle> rows;
  for (const char* symbol : symbols) {
    rows.push_back(std::make_unique<AlertRow>());
    rows.back()->symbol = symbol;
  }
  return rows;
}

std::vector<std::string> symbols_of(const std::vector<RowHandle>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const RowHandle& row : rows) out.push_back(row->symbol);
  return out;
}

// Rows the receiver hands back reach a sender that asks for them with its next batch; before any
// sender has asked they are freed, so a feed that never decodes over them holds none.
TEST(AlertChannel, RowsHandedBackReachTheSenderThatAsksForThem) {
  auto [sender, receiver] = AlertChannel::create();
  std::vector<ConsumerEvent> batch;
  std::vector<RowHandle> spares;
  std::vector<ConsumerEvent> taken;

  std::vector<RowHandle> back = rows_named({"A", "B"});
  receiver.give_back(back);
  EXPECT_TRUE(back.empty());
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, &spares, nullptr));
  EXPECT_TRUE(spares.empty()) << "rows given back before anyone asked are not kept";

  back = rows_named({"C", "D"});
  receiver.give_back(back);
  back = rows_named({"E"});
  receiver.give_back(back);  // added to those waiting
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, &spares, nullptr));
  EXPECT_EQ(symbols_of(spares), (std::vector<std::string>{"C", "D", "E"}));
  ASSERT_TRUE(receiver.try_receive_many(taken, 10));
  EXPECT_EQ(taken.size(), 2U) << "the batches themselves are delivered as before";

  // The channel keeps at most its bound; a sender that still has spares is topped up to it, and
  // what did not fit waits for its next batch.
  std::vector<RowHandle> many;
  for (std::size_t i = 0; i < MAX_SPARE_ROWS + 5; ++i) many.push_back(std::make_unique<AlertRow>());
  receiver.give_back(many);
  EXPECT_TRUE(many.empty());
  back = rows_named({"F"});
  receiver.give_back(back);
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, &spares, nullptr));
  EXPECT_EQ(spares.size(), MAX_SPARE_ROWS);
  spares.clear();
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, &spares, nullptr));
  EXPECT_EQ(spares.size(), 3U);

  // Evaluated alerts handed back go the same way, kept apart from the rows: a sender that asks
  // for rows only does not make the channel keep them.
  const auto alerts = [](std::size_t count) {
    std::vector<EvaluatedAlertHandle> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::make_unique<EvaluatedAlert>());
    return out;
  };
  std::vector<EvaluatedAlertHandle> alerts_back = alerts(2);
  receiver.give_back(alerts_back);
  std::vector<EvaluatedAlertHandle> spare_alerts;
  spares.clear();
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, &spares, &spare_alerts));
  EXPECT_TRUE(spare_alerts.empty()) << "alerts given back before anyone asked are not kept";
  alerts_back = alerts(3);
  receiver.give_back(alerts_back);
  batch.push_back(ConnectedEvent{});
  ASSERT_TRUE(sender.send_many(batch, nullptr, &spare_alerts));
  EXPECT_EQ(spare_alerts.size(), 3U);
}

TEST(AlertChannel, ManyProducerThreadsReachOneReceiverInPerProducerOrder) {
  constexpr int producers = 4;
  constexpr int per_producer = 2000;
  asio::thread_pool pool(2);
  AlertChannel channel = AlertChannel::create();
  AlertSender& sender = channel.sender;
  AlertReceiver& receiver = channel.receiver;

  auto receiving = asio::co_spawn(
      asio::make_strand(pool),
      [&receiver]() -> asio::awaitable<std::vector<std::vector<int>>> {
        std::vector<std::vector<int>> got(producers);
        while (auto event = co_await receiver.receive()) {
          const std::string& text = std::get<ErrorEvent>(*event).text;
          const auto colon = text.find(':');
          got[std::stoul(text.substr(0, colon))].push_back(std::stoi(text.substr(colon + 1)));
        }
        co_return got;
      },
      asio::use_future);

  std::vector<std::thread> threads;
  threads.reserve(producers);
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([p, mine = AlertSender(sender)] {
      for (int i = 0; i < per_producer; ++i) {
        mine.send(ErrorEvent{std::to_string(p) + ":" + std::to_string(i)});
      }
    });
  }
  { AlertSender dropped = std::move(sender); }
  for (auto& thread : threads) thread.join();

  ASSERT_EQ(receiving.wait_for(30s), std::future_status::ready);
  const auto got = receiving.get();
  for (int p = 0; p < producers; ++p) {
    ASSERT_EQ(got[p].size(), static_cast<std::size_t>(per_producer)) << "producer " << p;
    for (int i = 0; i < per_producer; ++i) ASSERT_EQ(got[p][i], i);
  }
}

}  // namespace
}  // namespace orvane

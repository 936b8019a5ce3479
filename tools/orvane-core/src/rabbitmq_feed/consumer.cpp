#include "rabbitmq_feed/consumer.hpp"

#include "feed/event_batch.hpp"
#include "feed/reconnect_loop.hpp"
#include "feed/shutdown_watch.hpp"
#include "feed/wait_forever.hpp"
#include "model/decode.hpp"

#include <amqp/consumer.hpp>
#include <rabbitmq/pool.hpp>
#include <rabbitmq/queue_plan.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <variant>
#include <vector>

namespace orvane {

namespace {

namespace asio = boost::asio;
using tessaline_common::CommonError;
using tessaline_common::RabbitMQPool;
using tessaline_common::amqp::Consumer;
using tessaline_common::amqp::ConsumerFailed;
using tessaline_common::amqp::Delivery;
using tessaline_common::amqp::Settlement;

// The one way an error of the messaging library becomes the feed's: its display text ("RabbitMQ
// error: ..."), the root of the chain the feed's context goes around.
Error library_error(const CommonError& error) {
  return Error::msg(error.display());
}

// How one consumer's delivery loop ended (shutdown, or lost: the stream broke or ended), and
// whether any delivery came before.
struct DeliveriesOutcome {
  Ended end;
  bool delivered;
};

// Where a stream consumer stands: the offset of the last message it took, so that a consumer
// started again goes on from the next one.
struct StreamPosition {
  const HistoryStream& settings;
  std::optional<std::int64_t> last_taken;
};

// What the delivery loop keeps from batch to batch.
struct DeliveryLoop {
  StreamPosition* stream = nullptr;  // reading a stream; none: a queue
  AlertSender& events;
  MessageDecoder decoder;
  EventBatch alerts;
  std::vector<Delivery> taken;
  std::vector<Settlement> settlements;
  std::size_t window;  // the most deliveries taken at once: what the broker may send ahead
  bool delivered = false;

  DeliveryLoop(AlertSender& sender, std::uint16_t prefetch, StreamPosition* position)
      : stream(position),
        events(sender),
        alerts(sender),
        window(prefetch == 0 ? EventBatch::MAX_HELD : std::size_t{prefetch}) {}
};

// One message of a stream: a stream has no dead-lettering, so every message is acknowledged (to
// keep the credit coming), the undecodable ones skipped with a line in the log. Those at or
// before the last offset taken (a consumer started again may get them) and those from before
// --since (a time stamp starts at the chunk that holds it) are passed over; those from before the
// run are history, and only the run's own go to the journal.
void handle_stream_delivery(DeliveryLoop& loop, const Delivery& delivery) {
  StreamPosition& position = *loop.stream;
  loop.settlements.push_back({delivery.delivery_tag, true, false});
  const std::optional<std::int64_t> offset = delivery.stream_offset;
  if (offset && position.last_taken && *offset <= *position.last_taken) return;
  if (offset) position.last_taken = offset;
  EvaluatedAlert& target = loop.alerts.alert_target();
  if (auto alert = loop.decoder.decode_evaluated_alert(delivery.body, target); !alert) {
    spdlog::error("Failed to parse evaluated alert, skipped: {}", error_text(alert.error()));
    return;
  }
  if (position.settings.since && target.timestamp < *position.settings.since) return;
  const bool history = target.timestamp < position.settings.run_start;
  if (!history) loop.alerts.record(delivery.body);
  loop.alerts.add_target_alert(history);
}

// Decodes the deliveries taken, hands the alerts to the main loop in one go, then acknowledges
// them (and rejects the bodies that are no evaluated alert, which the broker dead-letters) in one
// request, in delivery order. The signal is looked at before each delivery: once it is raised,
// the rest are neither handed over nor settled, and the broker redelivers them. True when it was.
bool handle_batch(DeliveryLoop& loop, ShutdownWatch& watch) {
  bool raised = false;
  for (const Delivery& delivery : loop.taken) {
    if (watch.raised()) {
      raised = true;
      break;
    }
    if (loop.stream != nullptr) {
      handle_stream_delivery(loop, delivery);
      continue;
    }
    auto alert = loop.decoder.decode_evaluated_alert(delivery.body, loop.alerts.alert_target());
    if (alert) {
      loop.alerts.record(delivery.body);
      loop.alerts.add_target_alert();
      loop.settlements.push_back({delivery.delivery_tag, true, false});
    } else {
      spdlog::error("Failed to parse evaluated alert: {}", error_text(alert.error()));
      loop.settlements.push_back({delivery.delivery_tag, false, false});
    }
  }
  loop.alerts.flush();  // handed over before they are acknowledged
  if (!loop.settlements.empty()) {
    const std::size_t positive = static_cast<std::size_t>(
        std::count_if(loop.settlements.begin(), loop.settlements.end(),
                      [](const Settlement& settlement) { return settlement.positive; }));
    // A failed rejection is not worth a line; each failed acknowledgement is.
    if (auto settled = loop.taken.front().acknowledger->settle(loop.settlements); !settled) {
      for (std::size_t i = 0; i < positive; ++i) {
        spdlog::error("Failed to ack message: {}", settled.error().message());
      }
    }
  }
  loop.settlements.clear();
  return raised;
}

// Wakes the delivery loop's wait whenever the signal changes, so that the loop needs no race per
// wait; it looks at the value itself. Never ends on its own: the loop's end cancels it.
asio::awaitable<void> interrupt_on_signal(Consumer& consumer, ShutdownReceiver signal) {
  // Not `while (co_await ...)`: g++ 12 leaves part of this frame uninitialised with an await in
  // the loop's condition followed by another awaited coroutine (valgrind shows it; it hangs).
  for (;;) {
    const Ended change = co_await signal.changed();
    if (change == Ended::cancelled) co_return;  // the loop has ended
    if (change == Ended::lost) break;
    consumer.interrupt();
  }
  co_await wait_forever();  // every sender gone: the value can never change again
}

// Deliveries a batch at a time until the signal is raised (shutdown) or the stream breaks or ends
// (lost). A raised signal wins over a ready delivery: it is looked at first on every turn.
asio::awaitable<Ended> deliver_batches(Consumer& consumer, DeliveryLoop& loop,
                                       ShutdownReceiver& shutdown) {
  ShutdownWatch watch(shutdown);
  for (;;) {
    if (watch.raised()) {
      spdlog::info("Shutdown signal received");
      co_return Ended::shutdown;
    }
    if (consumer.take_deliveries(loop.taken, loop.window) == 0) {
      auto item = consumer.try_next();
      if (!item) {
        auto [ec] = co_await consumer.async_wait_ready(asio::as_tuple(asio::use_awaitable));
        (void)ec;  // woken by an item or by a change of the signal: the next turn looks
        continue;
      }
      if (auto* failed = std::get_if<ConsumerFailed>(&*item)) {
        const std::string text(failed->error.message());
        spdlog::error("Consumer error: {}", text);
        (void)loop.events.send(ErrorEvent{text});
        co_return Ended::lost;
      }
      if (std::holds_alternative<tessaline_common::amqp::ConsumerEnded>(*item)) {
        spdlog::warn("Consumer stream ended");
        co_return Ended::lost;
      }
      // A delivery that came between the two looks.
      loop.taken.push_back(std::move(std::get<Delivery>(*item)));
    }
    loop.delivered = true;
    const bool raised = handle_batch(loop, watch);
    consumer.recycle(loop.taken);
    if (raised) {
      spdlog::info("Shutdown signal received");
      co_return Ended::shutdown;
    }
  }
}

asio::awaitable<DeliveriesOutcome> consume_deliveries(Consumer& consumer, AlertSender& events,
                                                      ShutdownReceiver& shutdown,
                                                      std::uint16_t prefetch, Journal* journal,
                                                      StreamPosition* stream) {
  using namespace asio::experimental::awaitable_operators;
  DeliveryLoop loop(events, prefetch, stream);
  loop.alerts.set_journal(journal);
  if (!shutdown.has_senders()) {
    const Ended end = co_await deliver_batches(consumer, loop, shutdown);
    co_return DeliveriesOutcome{end, loop.delivered};
  }
  auto ended = co_await (deliver_batches(consumer, loop, shutdown) ||
                         interrupt_on_signal(consumer, shutdown));
  co_return DeliveriesOutcome{std::get<0>(ended), loop.delivered};
}

// A queue whose node has just gone is still known to the cluster for a moment ("process is
// stopped by supervisor"): declaring it again fails with NOT_FOUND, or succeeds against the old
// record and the binding then finds no queue, until the cluster has let it go, which takes a
// fraction of a second. Short retries of the declaration and the binding cover that moment, so
// a move to another node does not fall back to the reconnect wait.
constexpr int GONE_QUEUE_RETRIES = 20;
constexpr std::chrono::milliseconds GONE_QUEUE_PAUSE{100};

// Declares the queue and its DLQ again and binds it (done), retrying while the broker answers
// NOT_FOUND, unless the shutdown signal is raised during the retries (shutdown: the attempt is
// over).
asio::awaitable<tessaline_common::CommonResult<Ended>> declare_again(const AlertConsumer& feed,
                                                                     const std::string& queue,
                                                                     ShutdownReceiver& shutdown) {
  for (int retry = 0;; ++retry) {
    auto declared = co_await feed.pool()->declare_queue_with_dlq(
        queue, queue + ".dlq", ALERT_MESSAGE_TTL_MS, ALERT_DLQ_TTL_MS, feed.queue_type());
    tessaline_common::CommonResult<void> done = declared;
    if (declared) done = co_await feed.pool()->ensure_binding(queue, feed.exchange());
    if (done) co_return Ended::done;
    if (retry == GONE_QUEUE_RETRIES || !tessaline_common::is_not_found(done.error())) {
      co_return done.error();
    }
    if (co_await wait_delay_or_signal_change(shutdown, GONE_QUEUE_PAUSE) == Ended::shutdown) {
      co_return Ended::shutdown;
    }
  }
}

// A start of the consumer that did not fail: consuming, or the shutdown signal was raised while
// the queue was declared again (Ended::shutdown).
using ConsumerStart = std::variant<Consumer, Ended>;

// Starts a consumer on the queue. A queue that is gone (a broker restarted since it was declared,
// or its node lost: a classic queue is not durable) is declared and bound again first, or every
// attempt would fail for ever.
asio::awaitable<tessaline_common::CommonResult<ConsumerStart>> start_consumer(
    const AlertConsumer& feed, const std::string& queue, const std::string& tag,
    ShutdownReceiver& shutdown) {
  auto consumer = co_await feed.pool()->create_consumer(queue, tag, feed.prefetch_count());
  if (consumer) co_return ConsumerStart(std::move(*consumer));
  if (!tessaline_common::is_not_found(consumer.error())) co_return consumer.error();
  spdlog::warn("Queue {} is gone, declaring it again", queue);
  auto declared = co_await declare_again(feed, queue, shutdown);
  if (!declared) co_return declared.error();
  if (*declared == Ended::shutdown) co_return ConsumerStart(Ended::shutdown);
  consumer = co_await feed.pool()->create_consumer(queue, tag, feed.prefetch_count());
  if (!consumer) co_return consumer.error();
  co_return ConsumerStart(std::move(*consumer));
}

// Where a stream consumer starts: after the last message taken, or at --since, or at the stream's
// next message.
tessaline_common::amqp::FieldTable::Value stream_start(const StreamPosition& position) {
  if (position.last_taken) return *position.last_taken + 1;
  if (position.settings.since) {
    const auto seconds =
        std::chrono::floor<std::chrono::seconds>(*position.settings.since).time_since_epoch();
    return tessaline_common::amqp::Timestamp{static_cast<std::uint64_t>(seconds.count())};
  }
  return std::string("next");
}

asio::awaitable<tessaline_common::CommonResult<ConsumerStart>> start_stream_consumer(
    const AlertConsumer& feed, const StreamPosition& position, const std::string& tag) {
  tessaline_common::amqp::FieldTable::Value start = stream_start(position);
  auto consumer = co_await feed.pool()->create_stream_consumer(
      position.settings.name, tag, feed.prefetch_count(), std::move(start));
  if (!consumer) co_return consumer.error();
  co_return ConsumerStart(std::move(*consumer));
}

// Checks the binding every period until the pool is closed (the feed closes it as it ends).
asio::awaitable<void> maintain_binding(std::shared_ptr<RabbitMQPool> pool, std::string queue,
                                       std::string exchange,
                                       std::chrono::steady_clock::duration period) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto next_tick = std::chrono::steady_clock::now();  // the first check at once
  for (;;) {
    timer.expires_at(next_tick);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (pool->is_closed()) co_return;
    next_tick += period;
    auto checked = co_await pool->ensure_binding(queue, exchange);
    if (pool->is_closed()) co_return;
    if (!checked) {
      spdlog::warn("Failed to verify binding {} -> {}: {}", queue, exchange,
                   checked.error().display());
    }
  }
}

}  // namespace

AlertConsumer::AlertConsumer(std::string exchange, std::string consumer_name,
                             std::shared_ptr<RabbitMQPool> pool, std::uint16_t prefetch_count,
                             QueueType queue_type)
    : exchange_(std::move(exchange)),
      consumer_name_(std::move(consumer_name)),
      pool_(std::move(pool)),
      prefetch_count_(prefetch_count),
      queue_type_(queue_type) {}

asio::awaitable<Result<AlertConsumer>> AlertConsumer::create(std::string url, std::string exchange,
                                                             std::string consumer_name,
                                                             std::uint16_t prefetch_count,
                                                             QueueType queue_type) {
  tessaline_common::PoolConfig config;
  config.url = std::move(url);
  config.pool_size = 1;
  auto pool = co_await RabbitMQPool::create(std::move(config));
  if (!pool) co_return library_error(pool.error()).context("Failed to create RabbitMQ pool");
  co_return AlertConsumer(std::move(exchange), std::move(consumer_name), std::move(*pool),
                          prefetch_count, queue_type);
}

std::string AlertConsumer::queue_name() const {
  return "orvane-" + consumer_name_;
}

void AlertConsumer::start_binding_maintenance(const std::string& queue,
                                              const asio::any_io_executor& executor) const {
  asio::co_spawn(executor, maintain_binding(pool_, queue, exchange_, binding_check_period_),
                 asio::detached);
  // A fixed text naming the default period; tests that shorten the period still see it.
  static_assert(BINDING_CHECK_PERIOD == std::chrono::minutes(5));
  spdlog::info("Started periodic binding maintenance task (every 5 minutes)");
}

namespace {

// The RabbitMQ feed in the reconnect loop. With a list of nodes, a node lost is followed at once
// by an attempt on the next one (the pool tries the lost node last); the reconnect wait comes
// only once every node has failed in a row. A start that fails has tried every node, and a
// consumer that ends before its first delivery counts as a node that failed, so a broker that
// keeps accepting and dropping the consumer still gets the wait between rounds.
struct RabbitLoopSteps {
  const AlertConsumer& consumer;
  AlertSender& events;
  ShutdownReceiver& shutdown;
  const std::string& queue;
  const std::string& tag;
  std::size_t nodes;
  StreamPosition* stream = nullptr;  // reading a stream; none: the queue
  std::size_t failed_in_row = 0;

  asio::awaitable<Result<Ended>> attempt() {
    // Not a conditional expression around the two awaits: g++ 12 miscompiles those.
    tessaline_common::CommonResult<ConsumerStart> started = ConsumerStart(Ended::shutdown);
    if (stream != nullptr) {
      started = co_await start_stream_consumer(consumer, *stream, tag);
    } else {
      started = co_await start_consumer(consumer, queue, tag, shutdown);
    }
    if (!started) {
      failed_in_row = nodes;
      co_return library_error(started.error());
    }
    auto* consuming = std::get_if<Consumer>(&*started);
    if (consuming == nullptr) co_return Ended::shutdown;
    (void)events.send(ConnectedEvent{});
    spdlog::info("Connected to RabbitMQ, consuming from {}", queue);
    const DeliveriesOutcome outcome = co_await consume_deliveries(
        *consuming, events, shutdown, consumer.prefetch_count(), consumer.journal(), stream);
    if (outcome.end == Ended::shutdown) co_return Ended::shutdown;
    failed_in_row = outcome.delivered ? 1 : failed_in_row + 1;
    co_return Ended::lost;
  }

  // The main loop hears of a failed start too, not only the log.
  void failed(const Error& error) const {
    const std::string text = error_text(error);
    spdlog::error("Failed to connect consumer: {}", text);
    (void)events.send(ErrorEvent{text});
  }
  static void shutdown_requested() { spdlog::info("Shutdown requested, stopping consumer"); }
  static void reconnecting() { spdlog::info("Reconnecting to RabbitMQ..."); }

  bool retry_at_once() {
    if (failed_in_row < nodes) return true;
    failed_in_row = 0;
    return false;
  }
};

// Prepares the queue, then consumes and reconnects until the shutdown signal is raised.
asio::awaitable<Result<void>> prepare_and_consume(const AlertConsumer& consumer,
                                                  AlertSender& events, ShutdownReceiver& shutdown) {
  const std::string base = consumer.queue_name();
  auto prepared = co_await consumer.pool()->setup_fanout_consumer_queue(
      consumer.exchange(), base, ALERT_DLQ_TTL_MS, ALERT_MESSAGE_TTL_MS, MAX_QUEUE_ATTEMPTS,
      consumer.queue_type());
  if (!prepared) {
    co_return library_error(prepared.error()).context("Failed to setup fanout consumer queue");
  }
  const std::string queue = std::move(*prepared);
  spdlog::info("Consuming from queue: {}", queue);
  consumer.start_binding_maintenance(queue, co_await asio::this_coro::executor);

  RabbitLoopSteps steps{consumer, events, shutdown, queue, base, consumer.pool()->node_count()};
  co_await run_reconnect_loop(steps, events, shutdown);
  co_return Result<void>{};
}

// Declares the stream when it is missing and binds it, then reads it and reconnects until the
// shutdown signal is raised, each new consumer going on after the last message taken.
asio::awaitable<Result<void>> prepare_and_consume_stream(const AlertConsumer& consumer,
                                                         AlertSender& events,
                                                         ShutdownReceiver& shutdown) {
  const HistoryStream& settings = *consumer.history_stream();
  auto prepared = co_await consumer.pool()->declare_fanout_exchange(consumer.exchange());
  if (prepared) {
    auto declared = co_await consumer.pool()->declare_stream(settings.name, settings.max_age);
    if (declared) {
      prepared = co_await consumer.pool()->bind_queue(settings.name, consumer.exchange());
    } else {
      prepared = declared.error();
    }
  }
  if (!prepared) {
    co_return library_error(prepared.error()).context("Failed to set up history stream");
  }
  spdlog::info("Consuming from stream: {}", settings.name);
  consumer.start_binding_maintenance(settings.name, co_await asio::this_coro::executor);

  StreamPosition position{settings, std::nullopt};
  const std::string tag = consumer.queue_name();
  RabbitLoopSteps steps{
      consumer, events, shutdown, settings.name, tag, consumer.pool()->node_count(), &position};
  co_await run_reconnect_loop(steps, events, shutdown);
  co_return Result<void>{};
}

}  // namespace

asio::awaitable<Result<void>> run(AlertConsumer consumer, AlertSender events,
                                  ShutdownReceiver shutdown) {
  // Not a conditional expression around the two awaits: g++ 12 miscompiles those.
  Result<void> outcome;
  if (consumer.history_stream()) {
    outcome = co_await prepare_and_consume_stream(consumer, events, shutdown);
  } else {
    outcome = co_await prepare_and_consume(consumer, events, shutdown);
  }
  // The connection goes before the feed does, a binding check in flight included: the runtime
  // may be torn down as soon as this returns.
  co_await consumer.pool()->close();
  co_return outcome;
}

}  // namespace orvane

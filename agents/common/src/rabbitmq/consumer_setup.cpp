// Consumer queue selection and consumer start.
#include "amqp/consumer.hpp"
#include "rabbitmq/log.hpp"
#include "rabbitmq/pool.hpp"
#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

namespace asio = boost::asio;

// Walks the candidate names from attempt 0 and settles on the first queue that is missing or has
// no consumers, then declares it with its dead-letter queue and binds it. With max_attempts 3, a
// consumer on candidate 0 and none on candidate 1, the queue of candidate 1 is returned and
// candidate 2 is never asked about. Returning the name starts no consumer; `create_consumer` does
// that.
asio::awaitable<CommonResult<std::string>> RabbitMQPool::setup_fanout_consumer_queue(
    std::string_view exchange, std::string_view base_name, std::uint64_t dlq_ttl_ms,
    std::uint64_t message_ttl_ms, std::uint32_t max_attempts, QueueType type) {
  auto declared = co_await declare_fanout_exchange(exchange);
  if (!declared) co_return declared.error();

  for (std::uint32_t attempt = 0; attempt < max_attempts; ++attempt) {
    const std::string candidate = candidate_name(base_name, attempt);
    const std::string queue = consumer_queue_name(exchange, candidate);
    const std::string dlq = dlq_name(queue);

    // This channel serves the probe alone: the broker closes a channel whose passive declare names
    // a missing queue, so the declaration and binding below are not handed it.
    auto channel = co_await get_channel();
    if (!channel) co_return channel.error();
    // Passive: only asks whether the queue exists and who consumes it; changes nothing.
    // Named, not braced temporaries: g++ 12 destroys an aggregate built inside a co_await's
    // argument list twice.
    const amqp::QueueDeclareOptions passive{.passive = true};
    amqp::FieldTable no_arguments;
    auto probe = co_await channel->declare_queue(queue, passive, std::move(no_arguments));
    // A single consumer is enough to pass a queue over. An existing queue with a count of 0 falls
    // through and is reused.
    if (probe && probe->consumer_count > 0) {
      rabbitmq_log()->debug("Queue '{}' has {} active consumers, trying next", queue,
                            probe->consumer_count);
      continue;
    }
    // Only a not-found reply means the name is free. Any other failure ends the search instead of
    // moving on to the next candidate, and passing the probe's error as the cause keeps its reply
    // code.
    if (!probe && !is_not_found(probe.error())) {
      co_return CommonError::rabbitmq(
          "Failed to check queue '" + queue + "': " + std::string(probe.error().message()),
          probe.error());
    }
    if (probe) {
      rabbitmq_log()->info(
          "Found available queue '{}' (exists, {} consumers) - ensuring queue/DLQ config is "
          "current",
          queue, probe->consumer_count);
    }
    // Runs for an idle existing queue as well as for a missing one, and before the binding, since
    // the broker can bind only a queue that exists.
    auto prepared = co_await declare_queue_with_dlq(queue, dlq, message_ttl_ms, dlq_ttl_ms, type);
    if (!prepared) co_return prepared.error();
    // `bind_queue` also checks the exchange against the known names, so it can refuse without a
    // broker error. The queue declared above is not removed here when that happens.
    auto bound = co_await bind_queue(queue, exchange);
    if (!bound) co_return bound.error();
    if (!probe) {
      rabbitmq_log()->info("Created new queue '{}' for consumer '{}' (message TTL: {}ms)", queue,
                           candidate, message_ttl_ms);
    }
    co_return queue;
  }
  // Reached when every candidate had a consumer, or at once when max_attempts is 0. No broker
  // close lies behind it, so its reply code stays 0.
  co_return CommonError::rabbitmq("Could not find available queue after " +
                                  std::to_string(max_attempts) +
                                  " attempts (base: " + std::string(base_name) + ")");
}

// Takes its channel from `create_channel`, not `get_channel`, because the channel is moved into
// the consumer.
asio::awaitable<CommonResult<amqp::Consumer>> RabbitMQPool::create_consumer(
    std::string_view queue, std::string_view consumer_tag, std::uint16_t prefetch_count) {
  auto channel = co_await create_channel();
  if (!channel) co_return channel.error();
  // Set before consuming starts, so that the limit is in place when the first deliveries arrive.
  // The count is passed on as given, 0 included.
  auto qos = co_await channel->set_prefetch(prefetch_count);
  if (!qos) {
    co_return CommonError::rabbitmq("Failed to set QoS: " + std::string(qos.error().message()),
                                    qos.error());
  }
  // The channel is given away here; nothing below may use it.
  auto consumer = co_await amqp::Channel::consume(std::move(*channel), std::string(queue),
                                                  std::string(consumer_tag));
  if (!consumer) {
    co_return CommonError::rabbitmq(
        "Failed to start consuming: " + std::string(consumer.error().message()), consumer.error());
  }
  rabbitmq_log()->info("Started consuming from queue: {} (prefetch: {})", queue, prefetch_count);
  co_return std::move(*consumer);
}

// The result is true when this call declared the stream and false when a queue of that name was
// already there. A passive declare does not compare arguments, so an existing stream keeps its own
// max age: asking for "1D" where "7D" is set returns false and leaves "7D".
asio::awaitable<CommonResult<bool>> RabbitMQPool::declare_stream(std::string_view stream,
                                                                 std::string_view max_age) {
  std::string name(stream);
  auto channel = co_await get_channel();
  if (!channel) co_return channel.error();
  const amqp::QueueDeclareOptions passive{.passive = true};
  amqp::FieldTable no_arguments;
  auto probe = co_await channel->declare_queue(name, passive, std::move(no_arguments));
  if (probe) {
    rabbitmq_log()->info("Using stream '{}' as it stands", stream);
    co_return false;
  }
  if (!is_not_found(probe.error())) {
    co_return CommonError::rabbitmq(
        "Failed to check stream '" + std::string(stream) + "': " +
            std::string(probe.error().message()),
        probe.error());
  }
  // The refused probe closed that channel: the declaration takes a new one.
  auto declaring = co_await get_channel();
  if (!declaring) co_return declaring.error();
  // The broker accepts a stream queue only as durable.
  const amqp::QueueDeclareOptions durable{.durable = true};
  amqp::FieldTable arguments;
  arguments.entries.push_back({"x-queue-type", std::string("stream")});
  arguments.entries.push_back({"x-max-age", std::string(max_age)});
  auto declared = co_await declaring->declare_queue(name, durable, std::move(arguments));
  if (!declared) {
    co_return CommonError::rabbitmq(
        "Failed to declare stream '" + std::string(stream) + "': " +
            std::string(declared.error().message()),
        declared.error());
  }
  rabbitmq_log()->info("Declared stream '{}' (max age {})", stream, max_age);
  co_return true;
}

// The offset's type decides how the broker reads it: `AmqpTableView` sends a string as text (such
// as "first" or "next"), a Timestamp as a timestamp and an integer as a 64-bit number, which is a
// position in the stream.
asio::awaitable<CommonResult<amqp::Consumer>> RabbitMQPool::create_stream_consumer(
    std::string_view stream, std::string_view consumer_tag, std::uint16_t prefetch_count,
    amqp::FieldTable::Value offset) {
  auto channel = co_await create_channel();
  if (!channel) co_return channel.error();
  // RabbitMQ refuses to consume from a stream without a prefetch limit, and 0 means no limit; so 0
  // becomes 1, while 50 stays 50. The log line below shows the adjusted value.
  const std::uint16_t credit = prefetch_count == 0 ? 1 : prefetch_count;
  auto qos = co_await channel->set_prefetch(credit);
  if (!qos) {
    co_return CommonError::rabbitmq("Failed to set QoS: " + std::string(qos.error().message()),
                                    qos.error());
  }
  amqp::FieldTable arguments;
  arguments.entries.push_back({"x-stream-offset", std::move(offset)});
  std::string name(stream);
  std::string tag(consumer_tag);
  auto consumer = co_await amqp::Channel::consume(std::move(*channel), std::move(name),
                                                  std::move(tag), std::move(arguments));
  if (!consumer) {
    co_return CommonError::rabbitmq(
        "Failed to start consuming: " + std::string(consumer.error().message()), consumer.error());
  }
  rabbitmq_log()->info("Started consuming from stream: {} (prefetch: {})", stream, credit);
  co_return std::move(*consumer);
}

}  // namespace tessaline_common

/*
 * Builds the names, flags and argument tables for declaring a work queue and its dead-letter
 * queue, and classifies broker refusals. The functions keep no state and send nothing;
 * RabbitMQPool::declare_with_migration passes their results to the broker. Flags and arguments
 * must be built from the same type, since quorum needs both durable and x-queue-type.
 */
#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

// Attempt 0 keeps the bare name: "desk" gives "desk", then "desk-1" for attempt 1.
std::string candidate_name(std::string_view base, std::uint32_t attempt) {
  std::string name(base);
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name;
}

std::string consumer_queue_name(std::string_view exchange, std::string_view candidate) {
  std::string name(exchange);
  name += '.';
  name += candidate;
  return name;
}

std::string dlq_name(std::string_view queue) {
  std::string name(queue);
  name += ".dlq";
  return name;
}

namespace {

constexpr std::string_view QUEUE_TYPE_KEY = "x-queue-type";

// Classic adds no entry, so its table leaves the type to the broker's default.
void add_queue_type(amqp::FieldTable& arguments, QueueType type) {
  if (type == QueueType::quorum)
    arguments.entries.push_back({std::string(QUEUE_TYPE_KEY), std::string("quorum")});
}

}  // namespace

amqp::QueueDeclareOptions queue_flags(QueueType type) {
  amqp::QueueDeclareOptions flags;
  flags.durable = type == QueueType::quorum;
  return flags;
}

// Changing a key or value here makes existing queues inequivalent: the next declaration deletes
// and recreates them, losing their messages.
amqp::FieldTable work_queue_arguments(std::string_view dlq, std::uint64_t message_ttl_ms,
                                      QueueType type) {
  // The field is signed 64-bit on the wire; a lifetime beyond that is not meaningful.
  amqp::FieldTable arguments{{
      {"x-dead-letter-exchange", std::string()},
      {"x-dead-letter-routing-key", std::string(dlq)},
  }};
  // Pushed before x-message-ttl to keep the keys in order.
  if (type == QueueType::quorum)
    arguments.entries.push_back({"x-expires", QUORUM_QUEUE_EXPIRES_MS});
  arguments.entries.push_back({"x-message-ttl", static_cast<std::int64_t>(message_ttl_ms)});
  add_queue_type(arguments, type);
  return arguments;
}

amqp::FieldTable dlq_arguments(std::uint64_t dlq_ttl_ms, QueueType type) {
  amqp::FieldTable arguments{{{"x-message-ttl", static_cast<std::int64_t>(dlq_ttl_ms)}}};
  add_queue_type(arguments, type);
  return arguments;
}

namespace {
// AMQP reply codes of the broker's closes.
constexpr std::uint16_t NOT_FOUND = 404;
constexpr std::uint16_t PRECONDITION_FAILED = 406;
}  // namespace

bool is_not_found(const CommonError& error) {
  return error.reply_code() == NOT_FOUND;
}

// A true result leads declare_with_migration to delete the queue, so the match must stay narrow.
bool is_inequivalent_arguments(const CommonError& error) {
  // 406 answers other refusals too (an invalid argument, say): only the broker's text tells.
  return error.reply_code() == PRECONDITION_FAILED &&
         error.message().find("inequivalent arg") != std::string_view::npos;
}

}  // namespace tessaline_common

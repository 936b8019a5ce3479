/*
 * Computes the names, flags and argument tables for queue declarations and classifies refusals by
 * their text, with no state and no broker traffic. The pool passes the flags and a table to one
 * declaration, so both must come from the same QueueType. A refusal that is_inequivalent_arguments
 * accepts leads the pool to delete and redeclare the queue.
 */
#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

// Attempt 0 gives the bare base: "work" yields "work", then "work-1", "work-2".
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

// Classic adds no entry at all; for quorum the key is appended last, which keeps the tables in key
// order.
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

amqp::FieldTable work_queue_arguments(std::string_view dlq, std::uint64_t message_ttl_ms,
                                      QueueType type) {
  // The field is signed 64-bit on the wire; a lifetime beyond that is not meaningful.
  amqp::FieldTable arguments{{
      {"x-dead-letter-exchange", std::string()},
      {"x-dead-letter-routing-key", std::string(dlq)},
      {"x-message-ttl", static_cast<std::int64_t>(message_ttl_ms)},
  }};
  add_queue_type(arguments, type);
  return arguments;
}

amqp::FieldTable dlq_arguments(std::uint64_t dlq_ttl_ms, QueueType type) {
  amqp::FieldTable arguments{{{"x-message-ttl", static_cast<std::int64_t>(dlq_ttl_ms)}}};
  add_queue_type(arguments, type);
  return arguments;
}

// Both fragments are required: PRECONDITION_FAILED alone also covers other refusals, and a match
// costs the queue its messages.
bool is_inequivalent_arguments(std::string_view error_text) {
  return error_text.find("PRECONDITION_FAILED") != std::string_view::npos &&
         error_text.find("inequivalent arg") != std::string_view::npos;
}

bool is_not_found(std::string_view error_text) {
  return error_text.find("NOT_FOUND") != std::string_view::npos;
}

bool is_missing_exchange(std::string_view error_text) {
  return is_not_found(error_text) || error_text.find("no exchange") != std::string_view::npos;
}

}  // namespace tessaline_common

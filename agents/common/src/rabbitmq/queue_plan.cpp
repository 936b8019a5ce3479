#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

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

amqp::FieldTable work_queue_arguments(std::string_view dlq, std::uint64_t message_ttl_ms) {
  // The field is signed 64-bit on the wire; a lifetime beyond that is not meaningful.
  return amqp::FieldTable{{
      {"x-dead-letter-exchange", std::string()},
      {"x-dead-letter-routing-key", std::string(dlq)},
      {"x-message-ttl", static_cast<std::int64_t>(message_ttl_ms)},
  }};
}

amqp::FieldTable dlq_arguments(std::uint64_t dlq_ttl_ms) {
  return amqp::FieldTable{{{"x-message-ttl", static_cast<std::int64_t>(dlq_ttl_ms)}}};
}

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

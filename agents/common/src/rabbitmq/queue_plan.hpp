#pragma once

#include "amqp/field_table.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// The pure rules of queue management: names, argument tables, and how a broker refusal is read.

namespace tessaline_common {

// Attempt k's candidate: the base name, then "{base}-{k}".
std::string candidate_name(std::string_view base, std::uint32_t attempt);
// "{exchange}.{candidate}"
std::string consumer_queue_name(std::string_view exchange, std::string_view candidate);
// "{queue}.dlq"
std::string dlq_name(std::string_view queue);

// The work queue's arguments: dead-lettering through the default exchange to the DLQ, and the
// message lifetime, in key order.
amqp::FieldTable work_queue_arguments(std::string_view dlq, std::uint64_t message_ttl_ms);
// The DLQ's only argument: its message lifetime.
amqp::FieldTable dlq_arguments(std::uint64_t dlq_ttl_ms);

// The broker refused a declaration because the queue exists with other arguments.
bool is_inequivalent_arguments(std::string_view error_text);
// The broker does not know the queue.
bool is_not_found(std::string_view error_text);
// A bind failed because the exchange is missing.
bool is_missing_exchange(std::string_view error_text);

}  // namespace tessaline_common

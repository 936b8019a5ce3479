#pragma once

#include "amqp/channel.hpp"
#include "amqp/field_table.hpp"
#include "error.hpp"
#include "rabbitmq/queue_type.hpp"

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

// How long a quorum work queue may go without a consumer before the broker deletes it. A quorum
// queue is durable: one whose terminal went away (and took another name, or never came back)
// would otherwise be kept by the cluster for ever, its members on every node writing and
// dead-lettering every alert of the exchange. A terminal that is back within this time finds its
// queue; one that is not declares it again. The DLQ has no expiry: it never has a consumer, so it
// would expire under a terminal that is running.
inline constexpr std::int64_t QUORUM_QUEUE_EXPIRES_MS = std::int64_t{10} * 60 * 1000;

// The flags both queues are declared with: none for classic (not durable, not exclusive, not
// auto-deleted), durable for quorum.
amqp::QueueDeclareOptions queue_flags(QueueType type);

// The work queue's arguments: dead-lettering through the default exchange to the DLQ, the
// message lifetime, and for quorum the expiry and the queue type, in key order.
amqp::FieldTable work_queue_arguments(std::string_view dlq, std::uint64_t message_ttl_ms,
                                      QueueType type = QueueType::classic);
// The DLQ's arguments: its message lifetime, and for quorum the queue type.
amqp::FieldTable dlq_arguments(std::uint64_t dlq_ttl_ms, QueueType type = QueueType::classic);

// The broker does not know the queue or the exchange (reply 404, NOT_FOUND).
bool is_not_found(const CommonError& error);
// The broker refused a declaration because the queue exists with other arguments (reply 406,
// PRECONDITION_FAILED, with the broker's "inequivalent arg" text).
bool is_inequivalent_arguments(const CommonError& error);

}  // namespace tessaline_common

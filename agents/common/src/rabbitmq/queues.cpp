// A work queue and its dead-letter queue, migrated when they exist with other arguments.
#include "rabbitmq/log.hpp"
#include "rabbitmq/pool.hpp"
#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

namespace asio = boost::asio;

namespace {

// The error texts differ between the work queue and its DLQ only in the noun and a few words.
// (The log lines are written where they are logged, so that fmt checks them.)
struct QueueTexts {
  const char* noun;               // "queue" / "DLQ"
  const char* channel_failure;    // "Failed to create DLQ channel: " (work queue: none)
  const char* migration_channel;  // "Failed to create migration channel[ for DLQ]: "
};

constexpr QueueTexts WORK_QUEUE{"queue", nullptr, "Failed to create migration channel: "};
constexpr QueueTexts DEAD_LETTER_QUEUE{
    "DLQ", "Failed to create DLQ channel: ", "Failed to create migration channel for DLQ: "};

CommonError failure(std::string_view head, std::string_view noun, std::string_view name,
                    std::string_view tail, const CommonError& cause) {
  std::string text(head);
  text += noun;
  text += ' ';
  text += name;
  text += tail;
  text += ": ";
  text += cause.message();
  return CommonError::rabbitmq(std::move(text), cause);
}

}  // namespace

asio::awaitable<CommonResult<void>> RabbitMQPool::declare_with_migration(
    std::string_view queue, const amqp::FieldTable& arguments, bool is_dlq, std::uint64_t ttl_ms,
    QueueType type) {
  const amqp::QueueDeclareOptions flags = queue_flags(type);
  const QueueTexts& texts = is_dlq ? DEAD_LETTER_QUEUE : WORK_QUEUE;
  // The work queue's first channel comes from a slot; the DLQ and migrations open fresh ones.
  // Not a conditional expression: g++ 12 destroys the awaited result of `c ? co_await a :
  // co_await b` too early.
  CommonResult<amqp::Channel> channel = CommonError::other("no channel");
  if (is_dlq) {
    channel = co_await create_channel();
  } else {
    channel = co_await get_channel();
  }
  if (!channel) {
    if (texts.channel_failure == nullptr) co_return channel.error();
    co_return CommonError::rabbitmq(texts.channel_failure + channel.error().display(),
                                    channel.error());
  }
  auto declared = co_await channel->declare_queue(std::string(queue), flags, arguments);
  if (declared) {
    if (is_dlq) {
      rabbitmq_log()->info("Declared DLQ: {} (TTL: {}ms)", queue, ttl_ms);
    } else {
      rabbitmq_log()->info("Declared queue: {} (message TTL: {}ms)", queue, ttl_ms);
    }
    co_return CommonResult<void>();
  }
  if (!is_inequivalent_arguments(declared.error())) {
    co_return failure("Failed to declare ", texts.noun, queue, "", declared.error());
  }

  // An older declaration with other arguments (another lifetime, another queue type, durable or
  // not): the broker will not change it, so it is deleted and declared anew. Its messages are
  // lost.
  rabbitmq_log()->warn("{} {} exists with different arguments, deleting and recreating...",
                       is_dlq ? "DLQ" : "Queue", queue);
  auto migration = co_await create_channel();
  if (!migration)
    co_return CommonError::rabbitmq(texts.migration_channel + migration.error().display(),
                                    migration.error());
  auto deleted = co_await migration->delete_queue(std::string(queue));
  if (!deleted) {
    co_return failure("Failed to delete ", texts.noun, queue, " during migration", deleted.error());
  }
  rabbitmq_log()->info("Deleted {}: {}", texts.noun, queue);
  auto recreated = co_await migration->declare_queue(std::string(queue), flags, arguments);
  if (!recreated) {
    co_return failure("Failed to recreate ", texts.noun, queue, "", recreated.error());
  }
  if (is_dlq) {
    rabbitmq_log()->info("Recreated DLQ: {} with TTL: {}ms", queue, ttl_ms);
  } else {
    rabbitmq_log()->info("Recreated queue: {} with message TTL: {}ms", queue, ttl_ms);
  }
  co_return CommonResult<void>();
}

asio::awaitable<CommonResult<void>> RabbitMQPool::declare_queue_with_dlq(
    std::string_view queue, std::string_view dlq, std::uint64_t message_ttl_ms,
    std::uint64_t dlq_ttl_ms, QueueType type) {
  auto work = co_await declare_with_migration(
      queue, work_queue_arguments(dlq, message_ttl_ms, type), false, message_ttl_ms, type);
  if (!work) co_return work.error();
  co_return co_await declare_with_migration(dlq, dlq_arguments(dlq_ttl_ms, type), true, dlq_ttl_ms,
                                            type);
}

}  // namespace tessaline_common

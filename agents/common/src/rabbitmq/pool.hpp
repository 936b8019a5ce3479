#pragma once

#include "amqp/channel.hpp"
#include "amqp/uri_list.hpp"
#include "error.hpp"
#include "rabbitmq/async_rw_lock.hpp"
#include "rabbitmq/queue_plan.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline_common {

// Declared only: the connection's thread and the client library stay out of the pool's users.
namespace amqp {
class Connection;
class Consumer;
}  // namespace amqp

struct PoolConfig {
  // AMQP URI of the broker, or of each node of a cluster separated by commas (tried in order);
  // used again for every reconnection.
  std::string url;
  std::size_t pool_size = 1;  // channel slots; at least 1
};

// The one broker connection of a process and a fixed set of channel slots. It heals itself: a
// dead connection is re-established on the next request for a channel, and a closed slot channel
// is replaced. The channel kept in a slot is only the slot's health probe; every caller gets a
// fresh channel of its own, closed when the caller drops it. Shared behind a shared_ptr; every
// operation may run concurrently with any other.
class RabbitMQPool {
 public:
  // Connects and opens `pool_size` slot channels. A pool_size of 0 is refused.
  static boost::asio::awaitable<CommonResult<std::shared_ptr<RabbitMQPool>>> create(
      PoolConfig config);

  RabbitMQPool(const RabbitMQPool&) = delete;
  RabbitMQPool& operator=(const RabbitMQPool&) = delete;

  // A ready channel, after checking (and if need be replacing) the next slot in rotation.
  boost::asio::awaitable<CommonResult<amqp::Channel>> get_channel();
  // Makes sure the connection is alive, then opens a new channel on it.
  boost::asio::awaitable<CommonResult<amqp::Channel>> create_channel();
  // Re-establishes the connection if it is not connected: once to the one node, or to each node
  // of a list in turn, starting after the one that was lost, until one answers.
  boost::asio::awaitable<CommonResult<void>> ensure_connection();

  // Exchanges and bindings.
  boost::asio::awaitable<CommonResult<void>> declare_fanout_exchange(std::string_view exchange);
  boost::asio::awaitable<CommonResult<void>> bind_queue(std::string_view queue,
                                                        std::string_view exchange);
  boost::asio::awaitable<CommonResult<void>> ensure_binding(std::string_view queue,
                                                            std::string_view exchange);

  // A work queue and its dead-letter queue of `type`, migrated when they exist with other
  // arguments or as the other type.
  boost::asio::awaitable<CommonResult<void>> declare_queue_with_dlq(
      std::string_view queue, std::string_view dlq, std::uint64_t message_ttl_ms,
      std::uint64_t dlq_ttl_ms, QueueType type = QueueType::classic);

  // Finds or creates a queue bound to `exchange` that nobody consumes from; returns its name.
  boost::asio::awaitable<CommonResult<std::string>> setup_fanout_consumer_queue(
      std::string_view exchange, std::string_view base_name, std::uint64_t dlq_ttl_ms,
      std::uint64_t message_ttl_ms, std::uint32_t max_attempts,
      QueueType type = QueueType::classic);
  // A consumer with manual acknowledgement on a channel of its own.
  boost::asio::awaitable<CommonResult<amqp::Consumer>> create_consumer(
      std::string_view queue, std::string_view consumer_tag, std::uint16_t prefetch_count);

  // A stream (a durable, replicated, append-only queue that any number of consumers read from
  // any point), used as it stands when it exists, else declared with x-queue-type "stream" and
  // x-max-age `max_age` ("1D", "12h"). True when it was declared here.
  boost::asio::awaitable<CommonResult<bool>> declare_stream(std::string_view stream,
                                                            std::string_view max_age);
  // A consumer of `stream` from `offset` (x-stream-offset: "first", "last" or "next", an offset,
  // or a timestamp), with manual acknowledgement and a per-consumer prefetch of
  // `prefetch_count` (at least 1: a stream consumer needs credit), on a channel of its own.
  boost::asio::awaitable<CommonResult<amqp::Consumer>> create_stream_consumer(
      std::string_view stream, std::string_view consumer_tag, std::uint16_t prefetch_count,
      amqp::FieldTable::Value offset);

  // Whether the stored connection is open right now (no request is made).
  bool connection_is_open() const;
  // The node the stored connection goes to, as "host:port".
  std::string connected_node() const;
  // The nodes of the URL list: 1 for a single broker.
  std::size_t node_count() const { return nodes_.size(); }

  // How long one attempt on one node of a list may take, connect and login each: a node whose
  // host does not answer must not hold the caller while the others are up. A single URI keeps
  // the client's own time-outs.
  static constexpr std::chrono::seconds NODE_ATTEMPT_TIMEOUT{3};

  // Closes the connection for good and waits for its thread to end, a reconnection under way
  // included; every request after this fails at once with "pool is closed". A process closes its
  // pool before it tears down the runtime the pool's callers run on: a request still in flight
  // would otherwise complete into that torn-down runtime.
  boost::asio::awaitable<void> close();
  bool is_closed() const { return closed_.load(); }

 private:
  struct Slot {
    explicit Slot(amqp::Channel c) : channel(std::move(c)) {}
    AsyncRwLock lock;
    amqp::Channel channel;
  };
  struct Private {};

 public:
  RabbitMQPool(Private, PoolConfig config, std::vector<amqp::AmqpNode> nodes, std::size_t node,
               std::shared_ptr<amqp::Connection> connection, std::vector<amqp::Channel> channels);

 private:
  boost::asio::awaitable<CommonResult<amqp::Channel>> replace_slot_channel(Slot& slot,
                                                                           std::size_t index);
  boost::asio::awaitable<CommonResult<void>> declare_with_migration(
      std::string_view queue, const amqp::FieldTable& arguments, bool is_dlq, std::uint64_t ttl_ms,
      QueueType type);

  // The stored connection; replaced only under the write side of connection_lock_. The pointer is
  // atomic for readers that take no lock (connection_is_open).
  std::shared_ptr<amqp::Connection> connection() const;
  void set_connection(std::shared_ptr<amqp::Connection> connection);

  PoolConfig config_;
  std::vector<amqp::AmqpNode> nodes_;
  // The node of the stored connection; changed only under the write side of connection_lock_.
  std::atomic<std::size_t> node_;
  AsyncRwLock connection_lock_;
  std::atomic<std::shared_ptr<amqp::Connection>> connection_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<std::size_t> counter_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace tessaline_common

#include "rabbitmq/pool.hpp"

#include "amqp/connection.hpp"
#include "rabbitmq/log.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaline_common {

namespace asio = boost::asio;

namespace {
CommonError rabbitmq_error(std::string text) {
  return CommonError::rabbitmq(std::move(text));
}

std::optional<std::chrono::milliseconds> attempt_timeout(std::size_t nodes) {
  if (nodes == 1) return std::nullopt;
  return RabbitMQPool::NODE_ATTEMPT_TIMEOUT;
}

// One node's failure as a list's error names it: its address first, once.
CommonError node_failure(const amqp::AmqpNode& node, const CommonError& failure) {
  const std::string address = amqp::node_address(node.uri);
  if (failure.message().find(address) != std::string_view::npos) return failure;
  return CommonError::rabbitmq(address + ": " + std::string(failure.message()), failure);
}

// `head` and every node's failure; the reply code of the failure when only one node was tried.
CommonError failures_error(std::string head, const std::vector<CommonError>& failures) {
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) head += "; ";
    head += failures[i].message();
  }
  if (failures.size() == 1) return CommonError::rabbitmq(std::move(head), failures.front());
  return rabbitmq_error(std::move(head));
}

// Tries the nodes in turn from `first`, each once, logging each attempt when there are several.
// The connection and its node's index, or the error of `head` and each node's failure in the
// order tried (`failures_error`).
struct NodeConnected {
  std::shared_ptr<amqp::Connection> connection;
  std::size_t node;
};
asio::awaitable<CommonResult<NodeConnected>> connect_to_a_node(
    const std::vector<amqp::AmqpNode>& nodes, std::size_t first, const std::string& head) {
  std::vector<CommonError> failures;
  for (std::size_t tried = 0; tried < nodes.size(); ++tried) {
    const std::size_t index = (first + tried) % nodes.size();
    const amqp::AmqpNode& node = nodes[index];
    if (nodes.size() > 1) {
      rabbitmq_log()->info("Connecting to RabbitMQ: {}", amqp::mask_password(node.text));
    }
    auto connection = co_await amqp::Connection::open(node.uri, attempt_timeout(nodes.size()));
    if (connection) co_return NodeConnected{std::move(*connection), index};
    if (nodes.size() > 1) {
      rabbitmq_log()->warn("RabbitMQ node {} failed: {}", amqp::node_address(node.uri),
                           connection.error().message());
    }
    failures.push_back(nodes.size() > 1 ? node_failure(node, connection.error())
                                        : connection.error());
  }
  co_return failures_error(head, failures);
}

}  // namespace

RabbitMQPool::RabbitMQPool(Private, PoolConfig config, std::vector<amqp::AmqpNode> nodes,
                           std::size_t node, std::shared_ptr<amqp::Connection> connection,
                           std::vector<amqp::Channel> channels)
    : config_(std::move(config)),
      nodes_(std::move(nodes)),
      node_(node),
      connection_(std::move(connection)) {
  slots_.reserve(channels.size());
  for (auto& channel : channels) slots_.push_back(std::make_unique<Slot>(std::move(channel)));
}

asio::awaitable<CommonResult<std::shared_ptr<RabbitMQPool>>> RabbitMQPool::create(
    PoolConfig config) {
  // Slots are picked by dividing by their number; an empty pool could hand out nothing.
  if (config.pool_size == 0) {
    co_return CommonError::config("pool_size must be at least 1 (got 0)");
  }
  // A list shows each node as it is tried; one URI is shown once, as it was written.
  const bool listed = config.url.find(',') != std::string::npos;
  if (!listed) rabbitmq_log()->info("Connecting to RabbitMQ: {}", amqp::mask_password(config.url));

  auto nodes = amqp::parse_amqp_uri_list(config.url);
  if (!nodes) {
    co_return rabbitmq_error("Failed to connect: " + std::string(nodes.error().message()));
  }
  // Named: g++ 12 destroys a temporary inside a co_await twice.
  const std::string head =
      nodes->size() == 1
          ? std::string("Failed to connect: ")
          : fmt::format("Failed to connect: no node of {} answered: ", nodes->size());
  auto connected = co_await connect_to_a_node(*nodes, 0, head);
  if (!connected) co_return connected.error();
  auto connection = std::move(connected->connection);
  rabbitmq_log()->info("Connected to RabbitMQ");

  std::vector<amqp::Channel> channels;
  channels.reserve(config.pool_size);
  for (std::size_t i = 0; i < config.pool_size; ++i) {
    auto channel = co_await connection->open_channel();
    if (!channel) {
      co_return CommonError::rabbitmq("Failed to create channel " + std::to_string(i) + ": " +
                                          std::string(channel.error().message()),
                                      channel.error());
    }
    rabbitmq_log()->debug("Created channel {}", i);
    channels.push_back(std::move(*channel));
  }
  co_return std::make_shared<RabbitMQPool>(Private{}, std::move(config), std::move(*nodes),
                                           connected->node, std::move(connection),
                                           std::move(channels));
}

std::shared_ptr<amqp::Connection> RabbitMQPool::connection() const {
  return connection_.load();
}

void RabbitMQPool::set_connection(std::shared_ptr<amqp::Connection> connection) {
  // The old one goes here, its owner thread joined on the way.
  connection_.exchange(std::move(connection));
}

std::string RabbitMQPool::connected_node() const {
  return amqp::node_address(nodes_[node_.load()].uri);
}

bool RabbitMQPool::connection_is_open() const {
  const auto current = connection();
  return current && current->is_open();
}

asio::awaitable<CommonResult<amqp::Channel>> RabbitMQPool::get_channel() {
  const std::size_t index = counter_.fetch_add(1, std::memory_order_seq_cst) % slots_.size();
  Slot& slot = *slots_[index];
  {
    auto read = co_await slot.lock.read();
    if (slot.channel.is_connected()) co_return co_await create_channel();
  }
  auto write = co_await slot.lock.write();
  // Another caller may have replaced it while this one waited for the write lock.
  if (slot.channel.is_connected()) co_return co_await create_channel();
  co_return co_await replace_slot_channel(slot, index);
}

asio::awaitable<CommonResult<amqp::Channel>> RabbitMQPool::replace_slot_channel(Slot& slot,
                                                                                std::size_t index) {
  auto replacement = co_await create_channel();
  if (!replacement) {
    co_return CommonError::rabbitmq("Failed to create replacement channel for slot " +
                                        std::to_string(index) + ": " +
                                        replacement.error().display(),
                                    replacement.error());
  }
  rabbitmq_log()->warn("Replaced closed channel in pool slot {} with new channel", index);
  slot.channel = std::move(*replacement);
  co_return co_await create_channel();
}

asio::awaitable<CommonResult<void>> RabbitMQPool::ensure_connection() {
  {
    auto read = co_await connection_lock_.read();
    if (connection()->is_open()) co_return CommonResult<void>();
  }
  auto write = co_await connection_lock_.write();
  if (closed_.load()) co_return rabbitmq_error("pool is closed");
  if (connection()->is_open()) co_return CommonResult<void>();

  rabbitmq_log()->warn("RabbitMQ connection is dead, attempting to reconnect...");
  // The node that was lost is tried last: in a cluster another one is most likely up.
  const std::size_t lost = node_.load();
  const std::string head = "Failed to reconnect to RabbitMQ: ";  // named: see create
  auto reconnected = co_await connect_to_a_node(nodes_, (lost + 1) % nodes_.size(), head);
  if (!reconnected) co_return reconnected.error();
  if (closed_.load()) {
    // Closed while this was connecting: the new connection is not kept.
    co_await reconnected->connection->close();
    co_return rabbitmq_error("pool is closed");
  }
  set_connection(std::move(reconnected->connection));
  node_.store(reconnected->node);
  if (reconnected->node != lost) {
    rabbitmq_log()->info("Moved to RabbitMQ node {}",
                         amqp::node_address(nodes_[reconnected->node].uri));
  }
  rabbitmq_log()->info("Successfully reconnected to RabbitMQ!");
  co_return CommonResult<void>();
}

asio::awaitable<void> RabbitMQPool::close() {
  closed_.store(true);
  // Not under the lock: a request in flight on a silent broker holds the read side, and only
  // closing the connection under it lets it go.
  co_await connection()->close();
  // A reconnection under way holds the write side; once it is ours, none is left, and the
  // connection stored now is the one closed above or one stored just before the flag was set.
  auto write = co_await connection_lock_.write();
  co_await connection()->close();
}

asio::awaitable<CommonResult<amqp::Channel>> RabbitMQPool::create_channel() {
  auto alive = co_await ensure_connection();
  if (!alive) co_return alive.error();
  auto read = co_await connection_lock_.read();
  auto channel = co_await connection()->open_channel();
  if (!channel) {
    co_return CommonError::rabbitmq(
        "Failed to create channel: " + std::string(channel.error().message()), channel.error());
  }
  co_return std::move(*channel);
}

}  // namespace tessaline_common

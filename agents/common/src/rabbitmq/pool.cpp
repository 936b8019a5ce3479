#include "rabbitmq/pool.hpp"

#include "rabbitmq/log.hpp"

namespace tessaline_common {

namespace asio = boost::asio;

namespace {
CommonError rabbitmq_error(std::string text) {
  return CommonError::rabbitmq(std::move(text));
}
}  // namespace

RabbitMQPool::RabbitMQPool(Private, PoolConfig config, amqp::AmqpUri uri,
                           std::shared_ptr<amqp::Connection> connection,
                           std::vector<amqp::Channel> channels)
    : config_(std::move(config)), uri_(std::move(uri)), connection_(std::move(connection)) {
  slots_.reserve(channels.size());
  for (auto& channel : channels) slots_.push_back(std::make_unique<Slot>(std::move(channel)));
}

asio::awaitable<CommonResult<std::shared_ptr<RabbitMQPool>>> RabbitMQPool::create(
    PoolConfig config) {
  // Slots are picked by dividing by their number; an empty pool could hand out nothing.
  if (config.pool_size == 0) {
    co_return CommonError::config("pool_size must be at least 1 (got 0)");
  }
  const std::string shown = amqp::mask_password(config.url);
  rabbitmq_log()->info("Connecting to RabbitMQ: {}", shown);

  auto uri = amqp::parse_amqp_uri(config.url);
  if (!uri) co_return rabbitmq_error("Failed to connect: " + uri.error());
  auto connection = co_await amqp::Connection::open(*uri);
  if (!connection) co_return rabbitmq_error("Failed to connect: " + connection.error().text);
  rabbitmq_log()->info("Connected to RabbitMQ");

  std::vector<amqp::Channel> channels;
  channels.reserve(config.pool_size);
  for (std::size_t i = 0; i < config.pool_size; ++i) {
    auto channel = co_await (*connection)->open_channel();
    if (!channel) {
      co_return rabbitmq_error("Failed to create channel " + std::to_string(i) + ": " +
                               channel.error().text);
    }
    rabbitmq_log()->debug("Created channel {}", i);
    channels.push_back(std::move(*channel));
  }
  co_return std::make_shared<RabbitMQPool>(Private{}, std::move(config), std::move(*uri),
                                           std::move(*connection), std::move(channels));
}

std::shared_ptr<amqp::Connection> RabbitMQPool::connection() const {
  std::lock_guard lock(connection_mutex_);
  return connection_;
}

void RabbitMQPool::set_connection(std::shared_ptr<amqp::Connection> connection) {
  std::shared_ptr<amqp::Connection> old;
  {
    std::lock_guard lock(connection_mutex_);
    old = std::exchange(connection_, std::move(connection));
  }
  // `old` goes here, outside the mutex: its owner thread is joined on the way.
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
    co_return rabbitmq_error("Failed to create replacement channel for slot " +
                             std::to_string(index) + ": " + replacement.error().display());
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
  auto reconnected = co_await amqp::Connection::open(uri_);
  if (!reconnected) {
    co_return rabbitmq_error("Failed to reconnect to RabbitMQ: " + reconnected.error().text);
  }
  if (closed_.load()) {
    // Closed while this was connecting: the new connection is not kept.
    co_await (*reconnected)->close();
    co_return rabbitmq_error("pool is closed");
  }
  set_connection(std::move(*reconnected));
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
  if (!channel) co_return rabbitmq_error("Failed to create channel: " + channel.error().text);
  co_return std::move(*channel);
}

}  // namespace tessaline_common

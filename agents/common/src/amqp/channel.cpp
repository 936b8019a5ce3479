/*
 * Turns each channel operation into a request that runs on the connection's owner thread, where
 * the blocking client library may be used. A method packs its arguments and the shared
 * ChannelState into a closure, hands it to the connection and suspends until the result comes
 * back. Most closures first ask the session whether the channel is usable, then make one client
 * call and turn a null reply into an error. Closing goes another way: release() posts it and
 * nobody waits. consume() moves the Channel into a Consumer, whose lifetime then decides when the
 * channel closes.
 */
#include "amqp/channel.hpp"

#include "amqp/connection.hpp"
#include "amqp/consumer.hpp"
#include "amqp/table_view.hpp"

namespace tessaline_common::amqp {

namespace asio = boost::asio;

namespace {
// The result points into `text` without copying it, so `text` must outlive the client call. The
// requests below ensure this by owning their strings as captures.
amqp_bytes_t bytes_of(const std::string& text) {
  return amqp_cstring_bytes(text.c_str());
}
}  // namespace

Channel::Channel(std::shared_ptr<Connection> connection, std::shared_ptr<ChannelState> state)
    : connection_(std::move(connection)), state_(std::move(state)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  // Without this check a self-assignment would close the channel and drop its own connection. The
  // release comes before the moves because overwriting the members first would lose the old
  // channel with no close sent.
  if (this != &other) {
    release();
    connection_ = std::move(other.connection_);
    state_ = std::move(other.state_);
  }
  return *this;
}

Channel::~Channel() {
  release();
}

void Channel::release() {
  // A moved-from Channel has an empty connection_, so its destructor stops here and only the new
  // holder closes the channel.
  if (!connection_) return;
  if (state_->open.load()) {
    // The closure holds the state, not `this`, because it may run after the Channel is gone. It is
    // posted before the reset below: if that drops the last reference, ~Connection still lets the
    // owner run what is queued.
    connection_->post([state = state_](Session& session) { session.close_channel(state); });
  }
  connection_.reset();
}

bool Channel::is_connected() const {
  return connection_ && state_->open.load() && connection_->is_open();
}

asio::awaitable<CommonResult<void>> Channel::declare_exchange(std::string name, std::string type,
                                                              bool durable) {
  auto request = [state = state_, name = std::move(name), type = std::move(type),
                  durable](Session& session) -> CommonResult<void> {
    // Asked when the request runs, not when it is made: a request queued earlier may have closed
    // the channel in between.
    if (auto usable = session.usable(*state); !usable) return usable;
    if (amqp_exchange_declare(session.raw(), state->id, bytes_of(name), bytes_of(type), 0,
                              durable ? 1 : 0, 0, 0, amqp_empty_table) == nullptr) {
      return session.rpc_error(state->id);
    }
    return {};
  };
  co_return co_await connection_->call<CommonResult<void>>(std::move(request));
}

asio::awaitable<CommonResult<QueueDeclareOk>> Channel::declare_queue(std::string name,
                                                                     QueueDeclareOptions options,
                                                                     FieldTable arguments) {
  auto request = [state = state_, name = std::move(name), options,
                  arguments =
                      std::move(arguments)](Session& session) -> CommonResult<QueueDeclareOk> {
    if (auto usable = session.usable(*state); !usable) return usable.error();
    // Built from the request's own `arguments`, which stay alive until the client call has
    // returned.
    const AmqpTableView table(arguments);
    const auto* ok = amqp_queue_declare(
        session.raw(), state->id, bytes_of(name), options.passive ? 1 : 0, options.durable ? 1 : 0,
        options.exclusive ? 1 : 0, options.auto_delete ? 1 : 0, table.get());
    if (ok == nullptr) return session.rpc_error(state->id);
    // The reply belongs to the client library, so the counts are copied out here, before a later
    // request can reuse its memory.
    return QueueDeclareOk{ok->message_count, ok->consumer_count};
  };
  co_return co_await connection_->call<CommonResult<QueueDeclareOk>>(std::move(request));
}

asio::awaitable<CommonResult<std::uint32_t>> Channel::delete_queue(std::string name) {
  auto request = [state = state_,
                  name = std::move(name)](Session& session) -> CommonResult<std::uint32_t> {
    if (auto usable = session.usable(*state); !usable) return usable.error();
    const auto* ok = amqp_queue_delete(session.raw(), state->id, bytes_of(name), 0, 0);
    // Null means failure, not an empty queue: deleting a queue that holds no messages succeeds and
    // returns 0.
    if (ok == nullptr) return session.rpc_error(state->id);
    return ok->message_count;
  };
  co_return co_await connection_->call<CommonResult<std::uint32_t>>(std::move(request));
}

asio::awaitable<CommonResult<void>> Channel::bind_queue(std::string queue, std::string exchange,
                                                        std::string routing_key) {
  auto request = [state = state_, queue = std::move(queue), exchange = std::move(exchange),
                  routing_key = std::move(routing_key)](Session& session) -> CommonResult<void> {
    if (auto usable = session.usable(*state); !usable) return usable;
    if (amqp_queue_bind(session.raw(), state->id, bytes_of(queue), bytes_of(exchange),
                        bytes_of(routing_key), amqp_empty_table) == nullptr) {
      return session.rpc_error(state->id);
    }
    return {};
  };
  co_return co_await connection_->call<CommonResult<void>>(std::move(request));
}

asio::awaitable<CommonResult<void>> Channel::set_prefetch(std::uint16_t prefetch_count) {
  auto request = [state = state_, prefetch_count](Session& session) -> CommonResult<void> {
    if (auto usable = session.usable(*state); !usable) return usable;
    // The first 0 sets no limit in bytes. With the last one (global) off, RabbitMQ applies the
    // count to consumers started afterwards, so call this before consume. A prefetch_count of 0
    // means no limit.
    if (amqp_basic_qos(session.raw(), state->id, 0, prefetch_count, 0) == nullptr) {
      return session.rpc_error(state->id);
    }
    return {};
  };
  co_return co_await connection_->call<CommonResult<void>>(std::move(request));
}

asio::awaitable<CommonResult<void>> Channel::enable_confirms() {
  auto request = [state = state_](Session& session) { return session.select_confirms(state); };
  co_return co_await connection_->call<CommonResult<void>>(std::move(request));
}

asio::awaitable<CommonResult<void>> Channel::publish_confirmed(std::string exchange,
                                                               std::string routing_key,
                                                               std::string body) {
  auto request = [state = state_, exchange = std::move(exchange),
                  routing_key = std::move(routing_key),
                  body = std::move(body)](Session& session, Session::ConfirmDone done) {
    // Returning from here does not resume the caller; calling `done` does. The owner is free for
    // other requests until the broker confirms.
    session.publish_confirmed(state, exchange, routing_key, body, std::move(done));
  };
  co_return co_await connection_->call_completed<CommonResult<void>>(std::move(request));
}

asio::awaitable<CommonResult<Consumer>> Channel::consume(Channel channel, std::string queue,
                                                         std::string consumer_tag,
                                                         FieldTable arguments) {
  auto stream = std::make_shared<ConsumerQueue>();
  // The weak reference keeps deliveries that are still held from prolonging the connection's life.
  auto acknowledger = std::make_shared<const Acknowledger>(
      std::weak_ptr<Connection>(channel.connection_), channel.state_);
  auto start = [state = channel.state_, queue = std::move(queue),
                consumer_tag = std::move(consumer_tag), arguments = std::move(arguments), stream,
                acknowledger](Session& session) -> CommonResult<void> {
    if (auto usable = session.usable(*state); !usable) return usable;
    // Attached first: deliveries may arrive in the same read as consume-ok.
    session.attach_consumer(state, stream, acknowledger);
    const AmqpTableView table(arguments);
    if (amqp_basic_consume(session.raw(), state->id, bytes_of(queue), bytes_of(consumer_tag), 0, 0,
                           0, table.get()) == nullptr) {
      auto error = session.rpc_error(state->id);
      // A refused consumer gets no deliveries, so its stream must not stay attached to this
      // channel id.
      session.detach_consumer(state->id);
      return error;
    }
    return {};
  };
  auto started = co_await channel.connection_->call<CommonResult<void>>(std::move(start));
  // The coroutine still owns `channel` here, so failing destroys it, and release() posts a close
  // if the channel is still open.
  if (!started) co_return started.error();
  co_return Consumer(std::move(channel), std::move(stream));
}

}  // namespace tessaline_common::amqp

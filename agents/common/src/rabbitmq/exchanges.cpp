// Exchange declaration, the whitelist check, binding and binding repair.
#include "rabbitmq/known_exchanges.hpp"
#include "rabbitmq/log.hpp"
#include "rabbitmq/pool.hpp"
#include "rabbitmq/queue_plan.hpp"

namespace tessaline_common {

namespace asio = boost::asio;

namespace {

// Every exchange of the library: fanout, durable, not auto-deleted, not internal, no arguments.
asio::awaitable<CommonResult<void>> declare_fanout(amqp::Channel& channel,
                                                   std::string_view exchange) {
  // Not a coroutine: it hands back the channel's own awaitable, so the channel must live until the
  // caller has awaited it.
  return channel.declare_exchange(std::string(exchange), "fanout", true);
}

// Every binding of the library: routing key "", no arguments.
asio::awaitable<CommonResult<void>> bind(amqp::Channel& channel, std::string_view queue,
                                         std::string_view exchange) {
  // A fanout exchange ignores the routing key, so the empty one loses nothing. Repeating an
  // existing binding changes nothing at the broker, which lets `ensure_binding` use this as its
  // check.
  return channel.bind_queue(std::string(queue), std::string(exchange), "");
}

// The suffix brings its own leading space: queue "q", exchange "e" and " after re-creating" give
// "Failed to bind queue q to exchange e after re-creating: ...". The cause supplies both the end
// of the text and the reply code.
CommonError bind_failure(std::string_view queue, std::string_view exchange, std::string_view suffix,
                         const CommonError& cause) {
  std::string text = "Failed to bind queue ";
  text += queue;
  text += " to exchange ";
  text += exchange;
  text += suffix;
  text += ": ";
  text += cause.message();
  return CommonError::rabbitmq(std::move(text), cause);
}

}  // namespace

// Can be repeated freely: declaring an existing exchange with the same properties succeeds and
// changes nothing, while different properties are refused. The known-exchange check is not made
// here but in `bind_queue`.
asio::awaitable<CommonResult<void>> RabbitMQPool::declare_fanout_exchange(
    std::string_view exchange) {
  auto channel = co_await get_channel();
  if (!channel) co_return channel.error();
  auto declared = co_await declare_fanout(*channel, exchange);
  if (!declared) {
    co_return CommonError::rabbitmq("Failed to declare fanout exchange " + std::string(exchange) +
                                        ": " + std::string(declared.error().message()),
                                    declared.error());
  }
  rabbitmq_log()->info("Declared fanout exchange: {}", exchange);
  co_return CommonResult<void>();
}

asio::awaitable<CommonResult<void>> RabbitMQPool::bind_queue(std::string_view queue,
                                                             std::string_view exchange) {
  // Checked before a channel is taken, so an unknown name causes no broker traffic from here.
  if (!is_known_exchange(exchange)) {
    co_return CommonError::rabbitmq(unknown_exchange_message(exchange));
  }
  // The exchange must exist before the bind, which would otherwise be answered with 404.
  auto declared = co_await declare_fanout_exchange(exchange);
  if (!declared) co_return declared.error();
  auto channel = co_await get_channel();
  if (!channel) co_return channel.error();
  auto bound = co_await bind(*channel, queue, exchange);
  if (!bound) co_return bind_failure(queue, exchange, "", bound.error());
  rabbitmq_log()->info("Bound queue {} to exchange {}", queue, exchange);
  co_return CommonResult<void>();
}

// Binds first and declares the exchange only after a 404, so the usual case costs one bind and no
// declaration. Unlike `bind_queue`, it does not consult the known exchanges.
asio::awaitable<CommonResult<void>> RabbitMQPool::ensure_binding(std::string_view queue,
                                                                 std::string_view exchange) {
  {
    // Scoped to this block, so the channel that the broker closes with a 404 is let go before the
    // repair takes others.
    auto channel = co_await get_channel();
    if (!channel) co_return channel.error();
    auto bound = co_await bind(*channel, queue, exchange);
    if (bound) {
      rabbitmq_log()->debug("Verified binding: queue {} -> exchange {}", queue, exchange);
      co_return CommonResult<void>();
    }
    // The broker answers a missing exchange (and a missing queue) with 404.
    if (!is_not_found(bound.error())) co_return bind_failure(queue, exchange, "", bound.error());
  }

  // The 404 may equally mean that the queue is missing. Declaring the exchange does not help then:
  // the second bind fails too, and its error carries " after re-creating".
  rabbitmq_log()->info("Exchange {} not found while binding queue {}, re-creating exchange",
                       exchange, queue);
  // On a fresh channel, with the same failure text and log line as any declaration.
  if (auto declared = co_await declare_fanout_exchange(exchange); !declared) {
    co_return declared.error();
  }
  auto channel = co_await get_channel();
  if (!channel) co_return channel.error();
  // Tried once only; a second failure of whatever kind goes to the caller.
  auto rebound = co_await bind(*channel, queue, exchange);
  if (!rebound) {
    co_return bind_failure(queue, exchange, " after re-creating", rebound.error());
  }
  rabbitmq_log()->info("Re-established binding: queue {} -> exchange {}", queue, exchange);
  co_return CommonResult<void>();
}

}  // namespace tessaline_common

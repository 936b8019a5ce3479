#include "quic/quic_consumer.hpp"

#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"
#include "feed/shutdown_watch.hpp"
#include "model/decode.hpp"
#include "quic/message_framer.hpp"
#include "quic/protocol.hpp"
#include "quic/quic_link.hpp"
#include "quic/quic_steps.hpp"
#include "quic/quic_url.hpp"
#include "quic/tls_client.hpp"
#include "quic/utf8_check.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <boost/asio/this_coro.hpp>

#include <variant>

namespace orvane {

namespace {

namespace asio = boost::asio;

// What the QUIC feed logs about the messages it hands on.
struct QuicMessageLog {
  static void parse_failed(std::string_view error, std::string_view text) {
    spdlog::warn("QUIC alert: failed to parse message: {} - {}", error, text);
  }
  static void news(std::string_view symbol) {
    spdlog::debug("QUIC alert: received NewsContext for {}", symbol);
  }
  static void status(bool connected) {
    spdlog::debug("QUIC alert: status connected={}", connected);
  }
};

// Acts on one complete message.
void handle_message(std::string_view text, MessageDecoder& decoder, ClientConnection& connection,
                    EventBatch& events) {
  if (auto error = utf8_error(text)) {
    spdlog::debug("QUIC alert: invalid UTF-8: {}", *error);
    return;
  }
  if (dispatch_server_message(text, decoder, events, QuicMessageLog{})) {
    connection.send(QUIC_PONG);  // a pong that cannot be written is of no concern
  }
}

// Feeds the head stream's bytes to the framer; returns true when the stream is done with
// (a message handled, refused or cut short) and the next one may be taken.
bool read_head(UniStreamQueue::Stream& head, MessageFramer& framer, MessageDecoder& decoder,
               ClientConnection& connection, EventBatch& events) {
  const std::int64_t id = connection.uni().head_id();
  const std::size_t used = framer.take(head.data);
  // The framer holds its own copy of what it took, so the bytes can go before the message is
  // handled. Only the taken count is reported as consumed.
  head.data.erase(0, used);
  connection.consumed(id, used);
  switch (framer.state()) {
    case MessageFramer::State::complete:
      handle_message(framer.payload(), decoder, connection, events);
      return true;
    case MessageFramer::State::too_large:
      spdlog::warn("QUIC alert: payload too large: {} bytes", framer.declared_length());
      return true;
    default:
      // With neither flag set the framer keeps its partial message, and the next call continues
      // it.
      return head.fin || head.reset;  // ended early: dropped without a word
  }
}

// The read loop: the signal first, then the next stream, one at a time in the server's order.
asio::awaitable<Result<void>> read_loop(QuicLink& link, EventBatch& events,
                                        ShutdownReceiver& shutdown) {
  ClientConnection& connection = link.connection();
  MessageDecoder decoder;
  MessageFramer framer;
  ShutdownWatch watch(shutdown);
  for (;;) {
    if (watch.raised()) {
      events.flush();
      spdlog::info("QUIC alerts: shutdown signal");
      link.close(SHUTDOWN_CLOSE_CODE, SHUTDOWN_CLOSE_REASON);
      co_return Result<void>{};
    }
    if (UniStreamQueue::Stream* head = connection.uni().head()) {
      const bool done = read_head(*head, framer, decoder, connection, events);
      if (done) {
        connection.finish_head();
        framer = MessageFramer();
        continue;
      }
    }
    if (auto status = link.status(); !status) {
      events.flush();
      const Error failure = std::move(status).error();  // error() gives a copy: keep it
      spdlog::error("QUIC alert: uni stream accept error: {}", failure.message());
      co_return Error::msg(fmt::format("QUIC uni stream error: {}", failure.message()));
    }
    link.send_pending();  // pongs and flow-control credit
    co_await link.wait(events, watch.to_race());
  }
}

}  // namespace

asio::awaitable<Result<void>> QuicConsumer::connect_and_stream(AlertSender& events,
                                                               ShutdownReceiver& shutdown) const {
  auto server = parse_quic_url(url_);
  if (!server) co_return server.error();
  auto credentials = client_credentials();
  if (!credentials) co_return credentials.error();
  auto socket = open_quic_socket(co_await asio::this_coro::executor, server->address);
  if (!socket) co_return socket.error();
  const auto local = socket->local_endpoint();
  auto connection = ClientConnection::create(*server, local, credentials->get(), quic_now());
  if (!connection) co_return connection.error();

  EventBatch batch(events);
  batch.set_journal(journal_);
  QuicLink link(std::move(*socket), std::move(*connection));
  auto handshake = co_await quic_handshake(link, batch, shutdown);
  if (!handshake) co_return std::move(handshake).error();
  if (*handshake == Ended::shutdown) co_return Result<void>{};
  spdlog::info("QUIC alerts: connected to {}", endpoint_text(server->address));

  if (auto accepted = co_await quic_authenticate(link, batch, api_key_); !accepted) {
    co_return accepted.error();
  }
  batch.add(ConnectedEvent{});
  batch.flush();
  co_return co_await read_loop(link, batch, shutdown);
}

}  // namespace orvane

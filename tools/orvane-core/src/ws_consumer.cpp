#include "ws_consumer.hpp"

#include "model/decode.hpp"
#include "tcp_connect.hpp"
#include "tcp_keepalive.hpp"
#include "ws_close_frame.hpp"
#include "ws_url.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::as_tuple;
using asio::use_awaitable;
using asio::ip::tcp;
using boost::system::error_code;

using PlainWs = websocket::stream<tcp::socket>;
using SecureWs = websocket::stream<asio::ssl::stream<tcp::socket>>;

std::string status_text(const websocket::response_type& response) {
  std::string_view reason(response.reason().data(), response.reason().size());
  if (reason.empty()) {
    auto fallback = beast::http::obsolete_reason(response.result());
    reason = std::string_view(fallback.data(), fallback.size());
  }
  return fmt::format("{} {}", response.result_int(), reason);
}

Error upgrade_error(const error_code& ec, const websocket::response_type& response) {
  if (ec == websocket::error::upgrade_declined && response.result_int() != 0) {
    return Error::msg(fmt::format("HTTP error: {}", status_text(response)));
  }
  if (ec.category() == asio::error::get_ssl_category() ||
      ec == asio::ssl::error::stream_truncated) {
    return Error::msg(fmt::format("TLS error: {}", ec.message()));
  }
  if (ec.category() == websocket::make_error_code(websocket::error::closed).category()) {
    return Error::msg(fmt::format("WebSocket protocol error: {}", ec.message()));
  }
  return Error::msg(io_error_text(ec));
}

// A single read kept outstanding across turns of the read loop. Its result is parked here and a
// wake-up is posted on `done`, so that racing the wait against the shutdown signal never cancels
// (and so never breaks) the WebSocket read, and a result cannot be lost when the signal wins.
struct PendingRead {
  explicit PendingRead(const asio::any_io_executor& executor) : done(executor, 1) {}

  asio::experimental::channel<void(error_code)> done;
  std::optional<error_code> result;  // set once the read has completed
  bool started = false;

  bool pending() const { return started && !result; }

  template <class Ws>
  void start(Ws& ws, beast::flat_buffer& buffer) {
    done.reset();
    result.reset();
    started = true;
    // The handler runs on the stream's executor, which is this task's own.
    ws.async_read(buffer, [this](error_code ec, std::size_t) {
      result = ec;
      done.try_send(error_code{});
    });
  }

  // Waits until the read has completed; used where nothing else can happen meanwhile.
  asio::awaitable<void> finish() {
    while (pending()) co_await done.async_receive(as_tuple(use_awaitable));
  }
};

// Sends a text message to completion; a failure is ignored.
template <class Ws>
asio::awaitable<void> send_text(Ws& ws, std::string_view text) {
  co_await ws.async_write(asio::buffer(text.data(), text.size()), as_tuple(use_awaitable));
}

// Acts on one decoded text message.
template <class Ws>
asio::awaitable<void> handle_server_message(Ws& ws, ServerMessage message, AlertSender& events) {
  if (auto* alert = std::get_if<AlertRow>(&message)) {
    events.send(std::move(*alert));
  } else if (auto* news = std::get_if<NewsContext>(&message)) {
    spdlog::debug("Received NewsContext for {}", news->symbol);
    events.send(std::move(*news));
  } else if (auto* status = std::get_if<StatusMessage>(&message)) {
    spdlog::debug("Received status: connected={}", status->connected);
    if (status->connected) {
      events.send(ConnectedEvent{});
    } else {
      events.send(DisconnectedEvent{});
    }
  } else {
    spdlog::info("Received app-level ping, sending text pong");
    co_await send_text(ws, APP_PONG_TEXT);
  }
}

// Sends a Close frame without code and waits, within WS_CLOSE_TIMEOUT, for the closing handshake
// and for the outstanding read to end.
template <class Ws>
asio::awaitable<void> close_on_shutdown(Ws& ws, PendingRead& read) {
  spdlog::info("Shutdown signal received, closing WebSocket");
  co_await ws.async_close(websocket::close_reason{}, as_tuple(use_awaitable));
  co_await read.finish();
}

// Turns of the read loop until the shutdown signal (success) or the end of the connection.
template <class Ws>
asio::awaitable<Result<void>> read_loop(Ws& ws, AlertSender& events, ShutdownReceiver& shutdown) {
  using namespace asio::experimental::awaitable_operators;
  MessageDecoder decoder;
  beast::flat_buffer buffer;
  PendingRead read(co_await asio::this_coro::executor);
  bool watching = true;  // false once no sender of the signal remains

  for (;;) {
    if (!read.started) read.start(ws, buffer);

    // The signal is always looked at first, also when the read has already completed.
    if (shutdown.value()) {
      co_await close_on_shutdown(ws, read);
      co_return Result<void>{};
    }
    if (!read.result) {
      if (watching) {
        auto first = co_await (shutdown.changed() || read.done.async_receive(use_awaitable));
        if (first.index() == 0 && !std::get<0>(first)) watching = false;
      } else {
        co_await read.done.async_receive(as_tuple(use_awaitable));
      }
      continue;
    }

    const error_code ec = *read.result;
    read.started = false;
    if (ec == websocket::error::closed) {
      spdlog::info("Alert WS: received Close frame from server: {}", close_frame_text(ws.reason()));
      co_return Error::msg("Connection closed by server");
    }
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
      co_return Error::msg("WebSocket stream ended");
    }
    if (ec) co_return Error::msg(fmt::format("WebSocket receive error: {}", ec.message()));

    if (ws.got_binary()) {
      spdlog::debug("Received binary message (ignored)");
    } else {
      const auto bytes = buffer.cdata();
      const std::string_view text(static_cast<const char*>(bytes.data()), bytes.size());
      auto decoded = decoder.decode_server_message(text);
      if (decoded) {
        co_await handle_server_message(ws, std::move(*decoded), events);
      } else {
        spdlog::warn("Failed to parse WebSocket message: {} - {}", error_text(decoded.error()),
                     text);
      }
    }
    buffer.clear();
  }
}

// Upgrades the connection, reports it and reads until the attempt ends.
template <class Ws>
asio::awaitable<Result<void>> upgrade_and_stream(Ws& ws, const WsEndpoint& endpoint,
                                                 AlertSender& events, ShutdownReceiver& shutdown) {
  websocket::response_type response;
  auto [ec] = co_await ws.async_handshake(response, endpoint.host_header, endpoint.target,
                                          as_tuple(use_awaitable));
  if (ec) co_return upgrade_error(ec, response);

  const bool keepalive = enable_tcp_keepalive(beast::get_lowest_layer(ws));
  spdlog::info("WebSocket connected (status: {}, TCP keepalive: {})", status_text(response),
               keepalive ? "enabled" : "unavailable");

  // No read time-out; only the closing handshake on shutdown is bounded.
  ws.set_option(
      websocket::stream_base::timeout{WS_CLOSE_TIMEOUT, websocket::stream_base::none(), false});
  ws.text(true);
  // The client answers ping frames itself with a pong of the same payload, after this call.
  ws.control_callback([](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) {
      spdlog::info("Received WS ping, sending WS pong");
    } else if (kind == websocket::frame_type::pong) {
      spdlog::debug("Received WebSocket pong");
    }
  });

  events.send(ConnectedEvent{});
  co_return co_await read_loop(ws, events, shutdown);
}

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

asio::awaitable<Result<void>> stream_tls(tcp::socket socket, const WsEndpoint& endpoint,
                                         AlertSender& events, ShutdownReceiver& shutdown) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  error_code ec;
  context.set_default_verify_paths(ec);  // the system's trusted roots (or SSL_CERT_FILE)
  if (ec) co_return Error::msg(fmt::format("TLS error: {}", ec.message()));
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  context.set_verify_mode(asio::ssl::verify_peer);

  SecureWs ws(std::move(socket), context);
  auto& tls = ws.next_layer();
  // Server name indication is for names only, never for address literals.
  // (SSL_set_tlsext_host_name spelled out: the macro casts in the old style.)
  if (!is_ip_literal(endpoint.host) &&
      SSL_ctrl(tls.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               static_cast<void*>(const_cast<char*>(endpoint.host.c_str()))) != 1) {
    co_return Error::msg("TLS error: cannot set the server name");
  }
  tls.set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
  auto [handshake_ec] =
      co_await tls.async_handshake(asio::ssl::stream_base::client, as_tuple(use_awaitable));
  if (handshake_ec) co_return Error::msg(fmt::format("TLS error: {}", handshake_ec.message()));
  co_return co_await upgrade_and_stream(ws, endpoint, events, shutdown);
}

}  // namespace

asio::awaitable<Result<void>> WsConsumer::connect_and_stream(AlertSender& events,
                                                             ShutdownReceiver& shutdown) const {
  spdlog::info("Connecting to WebSocket: {}", url_for_log(url_));
  auto endpoint = parse_ws_url(url_);
  if (!endpoint) co_return endpoint.error();

  auto socket = co_await connect_tcp(endpoint->host, endpoint->port);
  if (!socket) co_return socket.error();

  if (endpoint->tls) co_return co_await stream_tls(std::move(*socket), *endpoint, events, shutdown);
  PlainWs ws(std::move(*socket));
  co_return co_await upgrade_and_stream(ws, *endpoint, events, shutdown);
}

asio::awaitable<Result<void>> run(WsConsumer consumer, AlertSender events,
                                  ShutdownReceiver shutdown) {
  co_await run_reconnect_loop(
      [&consumer, &events, &shutdown] { return consumer.connect_and_stream(events, shutdown); },
      events, shutdown, WS_LOG_TEXTS);
  co_return Result<void>{};
}

}  // namespace orvane

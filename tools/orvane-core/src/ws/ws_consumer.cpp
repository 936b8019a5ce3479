#include "ws/ws_consumer.hpp"

#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"
#include "feed/shutdown_watch.hpp"
#include "feed/wait_forever.hpp"
#include "model/decode.hpp"
#include "ws/buffered_socket.hpp"
#include "ws/tcp_connect.hpp"
#include "ws/tcp_keepalive.hpp"
#include "ws/ws_close_frame.hpp"
#include "ws/ws_url.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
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
using boost::system::error_code;

using PlainWs = websocket::stream<BufferedSocket>;
using SecureWs = websocket::stream<asio::ssl::stream<BufferedSocket>>;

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

// The closing handshake started on shutdown, shared by the read loop and the shutdown watcher of
// one connection (both on the connection's strand); whichever sees the signal first starts it.
struct ShutdownClose {
  explicit ShutdownClose(const asio::any_io_executor& strand)
      : executor(strand), finished(strand, 1), deadline(strand) {}

  asio::any_io_executor executor;  // the connection's strand
  asio::experimental::channel<void(error_code)> finished;
  asio::steady_timer deadline;
  bool started = false;
  bool done = false;
  bool deadline_armed = false;

  // Sends a Close frame without code; the handshake is bounded by WS_CLOSE_TIMEOUT, after which
  // the socket is closed. A read that is outstanding meanwhile completes once the stream is
  // closed. The socket lives on the runtime's context rather than the strand (see connect_tcp),
  // so the close's completion is bound to the strand here, and the bound is this timer rather
  // than Beast's own, whose handler would run on the socket's executor beside the strand.
  template <class Ws>
  void start(Ws& ws) {
    if (started) return;
    started = true;
    spdlog::info("Shutdown signal received, closing WebSocket");
    ws.async_close(websocket::close_reason{}, asio::bind_executor(executor, [this](error_code) {
                     done = true;
                     deadline.cancel();
                     finished.try_send(error_code{});
                   }));
    deadline_armed = true;
    deadline.expires_after(WS_CLOSE_TIMEOUT);
    deadline.async_wait([this, &ws](error_code ec) {
      deadline_armed = false;
      if (!ec && !done) {
        error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
      }
      finished.try_send(error_code{});
    });
  }

  // Until the close has completed and the deadline's handler has come back (both use this).
  asio::awaitable<void> wait_done() {
    while (!done || deadline_armed) co_await finished.async_receive(as_tuple(use_awaitable));
  }
};

// Starts the close as soon as the shutdown signal is raised while the read loop waits for the
// socket. Never ends on its own: the read loop's end cancels it, and each of its waits then comes
// back as a value, on which it returns. It watches a copy of the receiver, so that its marks of
// what was seen are its own.
template <class Ws>
asio::awaitable<void> watch_shutdown(Ws& ws, ShutdownReceiver signal, ShutdownClose& close) {
  ShutdownWatch watch(signal);
  while (!watch.raised()) {
    ShutdownReceiver* changes = watch.to_race();
    if (changes == nullptr) {  // it can never be raised now
      co_await wait_forever();
      co_return;
    }
    if (co_await changes->changed() == Ended::cancelled) co_return;
  }
  close.start(ws);
  co_await wait_forever();
}

// Sends a text message to completion; a failure is ignored.
template <class Ws>
asio::awaitable<void> send_text(Ws& ws, std::string_view text) {
  co_await ws.async_write(asio::buffer(text.data(), text.size()), as_tuple(use_awaitable));
}

// What the WebSocket feed logs about the messages it hands on.
struct WsMessageLog {
  static void parse_failed(std::string_view error, std::string_view text) {
    spdlog::warn("Failed to parse WebSocket message: {} - {}", error, text);
  }
  static void news(std::string_view symbol) {
    spdlog::debug("Received NewsContext for {}", symbol);
  }
  static void status(bool connected) { spdlog::debug("Received status: connected={}", connected); }
};

// Reads message after message until the shutdown signal (success) or the end of the connection.
// The signal is looked at before every read, so a message already buffered is never handled after
// it was raised.
template <class Ws>
asio::awaitable<Result<void>> read_messages(Ws& ws, EventBatch& events, ShutdownReceiver& shutdown,
                                            ShutdownClose& close) {
  MessageDecoder decoder;
  beast::flat_buffer buffer;
  ShutdownWatch watch(shutdown);
  for (;;) {
    if (watch.raised() || close.started) {
      close.start(ws);
      co_await close.wait_done();
      co_return Result<void>{};
    }
    auto [ec, size] = co_await ws.async_read(buffer, as_tuple(use_awaitable));
    if (close.started) continue;  // the read ended because of the shutdown close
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
      const std::string_view text(static_cast<const char*>(bytes.data()), size);
      if (dispatch_server_message(text, decoder, events, WsMessageLog{})) {
        spdlog::info("Received app-level ping, sending text pong");
        co_await send_text(ws, APP_PONG_TEXT);
      }
    }
    buffer.clear();
  }
}

// The read loop with its shutdown watcher, for one connection.
template <class Ws>
asio::awaitable<Result<void>> read_loop(Ws& ws, EventBatch& events, ShutdownReceiver& shutdown) {
  using namespace asio::experimental::awaitable_operators;
  ShutdownClose close(co_await asio::this_coro::executor);
  auto ended =
      co_await (read_messages(ws, events, shutdown, close) || watch_shutdown(ws, shutdown, close));
  events.flush();  // what was read before the end still reaches the channel first
  co_return std::get<0>(std::move(ended));
}

// Upgrades the connection, reports it and reads until the attempt ends.
template <class Ws>
asio::awaitable<Result<void>> upgrade_and_stream(Ws& ws, const WsEndpoint& endpoint,
                                                 EventBatch& events, ShutdownReceiver& shutdown) {
  websocket::response_type response;
  auto [ec] = co_await ws.async_handshake(response, endpoint.host_header, endpoint.target,
                                          as_tuple(use_awaitable));
  if (ec) co_return upgrade_error(ec, response);

  const bool keepalive = enable_tcp_keepalive(beast::get_lowest_layer(ws).native_handle());
  spdlog::info("WebSocket connected (status: {}, TCP keepalive: {})", status_text(response),
               keepalive ? "enabled" : "unavailable");

  // No read time-out; only the closing handshake on shutdown is bounded (ShutdownClose).
  ws.text(true);
  // The client answers ping frames itself with a pong of the same payload, after this call.
  ws.control_callback([](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) {
      spdlog::info("Received WS ping, sending WS pong");
    } else if (kind == websocket::frame_type::pong) {
      spdlog::debug("Received WebSocket pong");
    }
  });

  events.add(ConnectedEvent{});
  events.flush();
  co_return co_await read_loop(ws, events, shutdown);
}

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Has OpenSSL itself check that the certificate names `host`, so that a mismatch is reported
// with its reason like every other refused certificate.
bool expect_peer_name(SSL* ssl, const std::string& host) {
  if (is_ip_literal(host)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  }
  return SSL_set1_host(ssl, host.c_str()) == 1;
}

// The TLS layer's text; for a refused certificate with the reason ("certificate has expired").
std::string tls_failure_text(const error_code& ec, SSL* ssl) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify == X509_V_OK) return fmt::format("TLS error: {}", ec.message());
  return fmt::format("TLS error: {}: {}", ec.message(), X509_verify_cert_error_string(verify));
}

asio::awaitable<Result<void>> stream_tls(BufferedSocket socket, const WsEndpoint& endpoint,
                                         EventBatch& events, ShutdownReceiver& shutdown) {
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
  if (!expect_peer_name(tls.native_handle(), endpoint.host)) {
    co_return Error::msg("TLS error: cannot set the expected server name");
  }
  auto [handshake_ec] =
      co_await tls.async_handshake(asio::ssl::stream_base::client, as_tuple(use_awaitable));
  if (handshake_ec) co_return Error::msg(tls_failure_text(handshake_ec, tls.native_handle()));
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

  EventBatch batch(events);
  batch.set_journal(journal_);
  BufferedSocket buffered(std::move(*socket), [&batch] { batch.flush(); });
  if (endpoint->tls) {
    co_return co_await stream_tls(std::move(buffered), *endpoint, batch, shutdown);
  }
  PlainWs ws(std::move(buffered));
  co_return co_await upgrade_and_stream(ws, *endpoint, batch, shutdown);
}

}  // namespace orvane

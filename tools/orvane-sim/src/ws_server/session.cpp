/*
 * Serves one client over a single TCP connection: it reads the HTTP request, refuses it or
 * completes the WebSocket upgrade, sends a status message, then runs a reader and a writer side by
 * side. Both end with a text telling why, and the text of the first to finish becomes the logged
 * reason for the disconnect. The status message is awaited before the writer starts, since a
 * WebSocket stream allows one outstanding write at a time.
 */
#include "ws_server/session.hpp"

#include "generator/alert_generator.hpp"
#include "bench_modes/bench_writes.hpp"
#include "bench_modes/event_log.hpp"
#include "generator/messages.hpp"
#include "ws_server/upgrade_check.hpp"
#include "ws_server/web_socket.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include <random>
#include <string>
#include <variant>

namespace orvane::sim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

using Request = http::request<http::string_body>;
// Makes an awaited operation return its error code in a tuple instead of throwing, so a lost
// connection ends a loop with a reason.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(30);

asio::awaitable<boost::system::error_code> send_text(WebSocket& ws, const std::string& text) {
  ws.text(true);
  auto [ec, written] = co_await ws.async_write(asio::buffer(text), use_tuple);
  co_return ec;
}

asio::awaitable<void> refuse(beast::tcp_stream& stream, const Request& request,
                             http::status status) {
  http::response<http::string_body> response{status, request.version()};
  response.set(http::field::server, "orvane-sim");
  response.set(http::field::content_type, "text/plain");
  response.body() = std::string(http::obsolete_reason(status)) + "\n";
  response.keep_alive(false);
  response.prepare_payload();
  co_await http::async_write(stream, response, use_tuple);
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Reads until the client goes; the only text a client is expected to send is the pong.
asio::awaitable<std::string> read_loop(WebSocket& ws, std::uint64_t client_id) {
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, size] = co_await ws.async_read(buffer, use_tuple);
    if (ec == websocket::error::closed) co_return "closed by client";
    if (ec) co_return "read failed: " + ec.message();
    const std::string text = beast::buffers_to_string(buffer.data());
    // Without this the next message would be appended to the old one, as async_read adds to what
    // the buffer holds.
    buffer.consume(size);
    if (is_pong(text)) {
      spdlog::debug("client {}: Pong", client_id);
    } else {
      spdlog::debug("client {}: ignored message: {}", client_id, text);
    }
  }
}

// Sends alerts at the configured rate (each maybe followed by a news context) and a Ping every
// ping interval, from one coroutine so that writes never overlap.
asio::awaitable<std::string> write_loop(WebSocket& ws, const StreamSettings& settings,
                                        std::uint64_t seed, std::uint64_t client_id) {
  using Clock = std::chrono::steady_clock;
  AlertGenerator generator(seed);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Deadlines are absolute times, so the time spent sending does not lengthen the interval. An
  // alert that is 5 s late counts as 1 s late before the next delay is added, which limits the
  // catching up to about one second's worth.
  auto next_alert = Clock::now() + generator.next_delay(settings.rate);
  auto next_ping = Clock::now() + settings.ping_interval;
  std::uint64_t sent = 0;

  for (;;) {
    // With a count of 0 no alert is sent, and without a count this stays true; once it is false
    // only pings wake the loop.
    const bool alerts_left = !settings.count || sent < *settings.count;
    timer.expires_at(alerts_left ? std::min(next_alert, next_ping) : next_ping);
    if (auto [ec] = co_await timer.async_wait(use_tuple); ec) co_return "stopped";

    // One clock reading serves both checks, so an alert and a ping that are due together go out in
    // the same pass, alert first.
    const auto now = Clock::now();
    if (alerts_left && now >= next_alert) {
      const auto stamp = std::chrono::system_clock::now();
      if (auto ec = co_await send_text(ws, alert_message(generator.next_alert(stamp))); ec) {
        co_return "write failed: " + ec.message();
      }
      if (auto news = generator.next_news(stamp)) {
        if (auto ec = co_await send_text(ws, news_context_message(*news)); ec) {
          co_return "write failed: " + ec.message();
        }
      }
      // An unset count never compares equal, so an endless stream does not log this.
      if (++sent == settings.count) {
        spdlog::info("client {}: sent {} alerts, stream complete", client_id, sent);
      }
      // Keep to the rate on average, but do not burst to catch up after a stall.
      next_alert =
          std::max(next_alert, now - std::chrono::seconds(1)) + generator.next_delay(settings.rate);
    }
    if (now >= next_ping) {
      if (auto ec = co_await send_text(ws, ping_message()); ec) {
        co_return "write failed: " + ec.message();
      }
      // Steps from the planned time, not from now, so pings do not drift; overdue ones follow on
      // successive passes.
      next_ping += settings.ping_interval;
    }
  }
}

}  // namespace

asio::awaitable<void> run_session(tcp::socket socket, StreamSettings settings,
                                  std::uint64_t client_id) {
  beast::tcp_stream stream(std::move(socket));
  const std::string peer = [&] {
    boost::system::error_code ec;
    const auto endpoint = stream.socket().remote_endpoint(ec);
    return ec ? std::string("unknown peer")
              : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
  }();

  beast::flat_buffer buffer;
  Request request;
  // One deadline covers reading the request and, when it is refused, writing the answer, so a
  // silent client cannot hold the session.
  stream.expires_after(HANDSHAKE_TIMEOUT);
  if (auto [ec, size] = co_await http::async_read(stream, buffer, request, use_tuple); ec) {
    spdlog::debug("client {} ({}): no request: {}", client_id, peer, ec.message());
    co_return;
  }
  if (const auto refusal = upgrade_refusal(request, settings.api_key)) {
    spdlog::info("client {} ({}): refused with {} {}", client_id, peer,
                 static_cast<unsigned>(*refusal), http::obsolete_reason(*refusal));
    co_await refuse(stream, request, *refusal);
    co_return;
  }

  // The WebSocket layer brings its own timeouts, and the TCP stream's deadline would otherwise
  // still cut the connection 30 seconds after it was set.
  stream.expires_never();
  WebSocket ws(std::move(stream));
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "orvane-sim"); }));
  if (auto [ec] = co_await ws.async_accept(request, use_tuple); ec) {
    spdlog::info("client {} ({}): upgrade failed: {}", client_id, peer, ec.message());
    co_return;
  }

  if (settings.events) settings.events->record("upgraded", client_id, EventLog::now_ns());
  // Without a configured seed each connection draws its own; the log line below shows it, so a run
  // can be repeated with it.
  const std::uint64_t seed = settings.seed.value_or(std::random_device{}());
  spdlog::info("client {} ({}): connected, seed {}", client_id, peer, seed);
  if (auto ec = co_await send_text(ws, status_message(true)); ec) {
    spdlog::info("client {}: disconnected (write failed: {})", client_id, ec.message());
    co_return;
  }

  // Only picks the coroutine to run; write_loop holds references to ws and settings, which stay
  // valid because this frame outlives the await below.
  const auto writes = [&]() -> asio::awaitable<std::string> {
    switch (settings.mode) {
      case StreamMode::burst:
        return burst_writes(ws, settings, client_id);
      case StreamMode::paced:
        return paced_writes(ws, settings, seed, client_id);
      case StreamMode::stream:
        break;
    }
    return write_loop(ws, settings, seed, client_id);
  };
  // Whichever side returns first cancels the other, and the await resumes once both have ended, so
  // neither still uses ws afterwards. The result is a variant of two strings, one per side, which
  // a single visitor handles.
  const auto ending = co_await (read_loop(ws, client_id) || writes());
  std::visit(
      [&](const std::string& reason) {
        spdlog::info("client {}: disconnected ({})", client_id, reason);
      },
      ending);
}

}  // namespace orvane::sim

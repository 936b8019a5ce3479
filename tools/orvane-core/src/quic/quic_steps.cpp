/*
 * Takes a QuicLink through the two exchanges that come before its messages: the handshake, then
 * one authentication request and its answer line. Both loops look at what the link already holds
 * before they wait. QuicLink::wait does the reading and sending between turns.
 */
#include "quic/quic_steps.hpp"

#include "feed/shutdown_watch.hpp"
#include "quic/auth_request.hpp"
#include "quic/protocol.hpp"
#include "quic/response_line.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace orvane {

namespace asio = boost::asio;

asio::awaitable<Result<Ended>> quic_handshake(QuicLink& link, EventBatch& batch,
                                              ShutdownReceiver& shutdown) {
  ShutdownWatch watch(shutdown);
  // wait() sends only after something wakes it, so the first packets go out here.
  link.send_pending();
  for (;;) {
    if (watch.raised()) co_return Ended::shutdown;
    if (auto status = link.status(); !status) co_return std::move(status).error();
    if (link.connection().handshake_completed()) co_return Ended::done;
    co_await link.wait(batch, watch.to_race());
  }
}

asio::awaitable<Result<void>> quic_authenticate(QuicLink& link, EventBatch& batch,
                                                const std::optional<std::string>& api_key) {
  ClientConnection& connection = link.connection();
  if (auto opened = connection.open_bidi(); !opened) co_return opened.error();
  connection.send(auth_request(api_key ? std::optional<std::string_view>(*api_key)
                                       : std::optional<std::string_view>()));
  link.send_pending();
  ResponseLine reader;
  for (;;) {
    std::string& received = connection.bidi_received();
    std::string_view bytes = received;
    auto taken = reader.take(bytes);
    // take() moved the view's front past what it used, so the size difference is what to drop: 20
    // bytes held with 5 left erases 15.
    received.erase(0, received.size() - bytes.size());
    if (!taken) co_return taken.error();
    if (*taken) break;
    // Looked at only after take(), so a full line that came in before the link failed still
    // counts.
    if (auto status = link.status(); !status) {
      co_return ResponseLine::stream_failed(status.error().message());
    }
    if (connection.bidi_ended()) co_return ResponseLine::stream_failed("stream finished early");
    co_await link.wait(batch, nullptr);
  }
  auto line = std::move(reader).line();
  if (!line) co_return line.error();
  if (!auth_accepted(*line)) co_return Error::msg(fmt::format("QUIC auth failed: {}", *line));
  spdlog::info("QUIC alerts: authenticated");
  co_return Result<void>{};
}

}  // namespace orvane

#include "bench_modes/bench_writes.hpp"

#include "bench_modes/bench_streams.hpp"
#include "bench_modes/event_log.hpp"
#include "ws_server/server_frame.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace orvane::sim {
namespace {

namespace asio = boost::asio;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// Time for the client to draw its first screen before the first timed alert.
constexpr auto PACED_SETTLE = std::chrono::seconds(1);

// Keeps the connection open until the read side ends and cancels this wait.
asio::awaitable<std::string> stay_open(WebSocket& ws) {
  asio::steady_timer forever(ws.get_executor(), asio::steady_timer::time_point::max());
  co_await forever.async_wait(use_tuple);
  co_return "stopped";
}

void record(const StreamSettings& settings, std::string_view event, std::uint64_t client_id,
            std::int64_t at_ns, std::string_view detail = {}) {
  if (settings.events) settings.events->record(event, client_id, at_ns, detail);
}

}  // namespace

asio::awaitable<std::string> burst_writes(WebSocket& ws, const StreamSettings& settings,
                                          std::uint64_t client_id) {
  // A client that closes in the middle of the burst may see Beast's close reply interleaved
  // with these bytes; the connection is ending then anyway.
  const std::string& burst = *settings.burst;
  auto [ec, written] = co_await asio::async_write(ws.next_layer(), asio::buffer(burst), use_tuple);
  if (ec) co_return "write failed: " + ec.message();
  record(settings, "burst-written", client_id, EventLog::now_ns(), std::to_string(written));
  spdlog::info("client {}: burst of {} alerts written ({} bytes)", client_id,
               settings.count.value_or(0), written);
  co_return co_await stay_open(ws);
}

asio::awaitable<std::string> paced_writes(WebSocket& ws, const StreamSettings& settings,
                                          std::uint64_t seed, std::uint64_t client_id) {
  using Clock = std::chrono::steady_clock;
  AlertGenerator generator(seed);
  asio::steady_timer timer(ws.get_executor());
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / settings.rate));
  const auto start = Clock::now() + PACED_SETTLE;
  const std::uint64_t count = settings.count.value_or(0);
  std::string frame;

  for (std::uint64_t i = 1; i <= count; ++i) {
    // Encoded before the wait so that only the write itself lies between the recorded time
    // and the bytes on the wire.
    const std::string symbol = paced_symbol(i);
    frame.clear();
    append_text_frame(frame,
                      alert_with_symbol(generator, symbol, std::chrono::system_clock::now()));
    // A fixed schedule from the start: a late write does not shift the ones after it.
    timer.expires_at(start + period * static_cast<Clock::rep>(i - 1));
    if (auto [ec] = co_await timer.async_wait(use_tuple); ec) co_return "stopped";
    const std::int64_t at = EventLog::now_ns();
    auto [ec, written] =
        co_await asio::async_write(ws.next_layer(), asio::buffer(frame), use_tuple);
    if (ec) co_return "write failed: " + ec.message();
    record(settings, "sent", client_id, at, symbol);
  }
  spdlog::info("client {}: sent {} paced alerts, stream complete", client_id, count);
  co_return co_await stay_open(ws);
}

}  // namespace orvane::sim

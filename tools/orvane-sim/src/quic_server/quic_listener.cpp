/*
 * Serves all QUIC clients from one coroutine on one UDP socket. Each round drains the socket,
 * hands every datagram to the client at its sender's endpoint or tries to start a new connection
 * with it, and then visits each client in turn: timers, received lines, due messages, outgoing
 * packets. It then sleeps until the socket is readable or the earliest client deadline comes. The
 * per-client state lives in a map local to that coroutine, so the helpers change it without locks.
 * Deadlines are nanoseconds of the steady clock.
 */
#include "quic_server/quic_listener.hpp"

#include "bench_modes/bench_streams.hpp"
#include "bench_modes/event_log.hpp"
#include "generator/alert_generator.hpp"
#include "generator/messages.hpp"
#include "quic/message_framer.hpp"
#include "quic/protocol.hpp"
#include "quic_server/quic_server_connection.hpp"
#include "quic_server/segmented_send.hpp"

#include <spdlog/spdlog.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <random>

namespace orvane::sim {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;
// As the largest value it is later than any clock reading, and it drops out of std::min when the
// next wake-up is chosen.
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

// Reads the clock that asio::steady_timer uses too, so a deadline computed from this value can be
// turned straight back into a timer expiry.
std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
          .count());
}

std::uint64_t ns_of(std::chrono::nanoseconds duration) {
  return static_cast<std::uint64_t>(duration.count());
}

// Time for the client to draw its first screen before the first timed alert.
constexpr std::uint64_t PACED_SETTLE_NS = 1'000'000'000;

// One client: its connection and where its stream stands.
struct QuicClient {
  QuicClient(std::uint64_t client_id, std::unique_ptr<QuicServerConnection> connection,
             std::uint64_t seed)
      : id(client_id), conn(std::move(connection)), generator(seed) {}

  // Counted from 1 in order of acceptance; used in the logs and the event file.
  std::uint64_t id;
  std::unique_ptr<QuicServerConnection> conn;
  AlertGenerator generator;
  bool authenticated = false;
  bool closing = false;
  // The script has reached its close step; the close itself is written only when the connection
  // has nothing unsent.
  bool close_requested = false;
  std::uint64_t next_alert = NEVER;
  std::uint64_t next_ping = NEVER;
  // Alerts only, since this is compared with the count setting; news and pings do not add to it.
  std::uint64_t sent = 0;
  std::size_t script_step = 0;
  std::deque<std::string> backlog;  // framed messages waiting for stream credit
  std::size_t burst_next = 0;       // the burst's next message
  std::uint64_t burst_bytes = 0;    // bytes of the burst handed to the connection
  bool burst_written = false;
  // Origin of the paced schedule; each due time is computed from it.
  std::uint64_t paced_start = 0;
};

// Does nothing without an event log. The time is taken here and not from the loop's `now`, which
// is older by the work done since.
void record(const QuicSettings& settings, std::string_view event, const QuicClient& client,
            std::string_view detail = {}) {
  if (settings.stream.events) {
    settings.stream.events->record(event, client.id, EventLog::now_ns(), detail);
  }
}

// With exceptions turned off, a line that is not JSON parses to a discarded value, which is no
// object and so is refused. Without a configured key any object whose action is "auth" passes;
// with one, a missing api_key counts as empty.
bool accepted_request(const std::string& line, const std::optional<std::string>& api_key) {
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object() || json.value("action", "") != "auth") return false;
  return !api_key || json.value("api_key", "") == *api_key;
}

// Reads the client's lines: the authentication request first, then pongs.
void read_lines(QuicClient& client, const QuicSettings& settings, std::uint64_t now) {
  // A reference to the connection's own buffer: whole lines are erased as they are taken, and an
  // unfinished one stays until its line feed arrives in a later datagram.
  std::string& in = client.conn->bidi_received();
  for (auto end = in.find('\n'); end != std::string::npos; end = in.find('\n')) {
    const std::string line = in.substr(0, end);
    in.erase(0, end + 1);
    if (client.authenticated) {
      spdlog::info("client {}: {}", client.id,
                   line + "\n" == QUIC_PONG ? "pong" : "unexpected line: " + line);
      continue;
    }
    if (!accepted_request(line, settings.stream.api_key)) {
      spdlog::info("client {}: authentication refused", client.id);
      client.conn->send_bidi("{\"status\":\"error\",\"message\":\"invalid api key\"}\n", true);
      client.closing = true;
      return;
    }
    spdlog::info("client {}: authenticated", client.id);
    client.authenticated = true;
    // Queued before any alert is due, but on another stream, so QUIC itself promises no order of
    // arrival between the two.
    client.conn->send_bidi(settings.auth_response, settings.end_after_response);
    record(settings, "upgraded", client);
    switch (settings.stream.mode) {
      case StreamMode::stream:
        client.next_alert = now + ns_of(client.generator.next_delay(settings.stream.rate));
        client.next_ping = now + ns_of(settings.stream.ping_interval);
        break;
      case StreamMode::paced:  // the benchmark modes keep silent but for their alerts
        client.paced_start = now + PACED_SETTLE_NS;
        client.next_alert = client.paced_start;
        break;
      case StreamMode::burst:
        break;
    }
  }
}

// The front message is removed only after a stream was opened for it. A refused one keeps its
// place, so messages are queued on the connection in the order they were made.
void send_backlog(QuicClient& client) {
  while (!client.backlog.empty() && client.conn->send_uni(client.backlog.front())) {
    client.backlog.pop_front();
  }
}

// The whole burst as fast as stream credit allows; recorded once the last byte is handed over.
void queue_burst(QuicClient& client, const QuicSettings& settings) {
  // Must be set in burst mode. The connection keeps views of these strings instead of copies, so
  // the vector has to outlive the clients; the settings held by serve_quic see to that.
  const std::vector<std::string>& burst = *settings.burst;
  while (client.burst_next < burst.size() && client.conn->send_uni_kept(burst[client.burst_next])) {
    client.burst_bytes += burst[client.burst_next].size();
    ++client.burst_next;
  }
  // Opening the last stream is not enough, as its bytes may still wait for congestion or flow
  // control. The flag keeps later rounds from recording the burst again.
  if (client.burst_next == burst.size() && !client.burst_written &&
      client.conn->uni_pending() == 0) {
    client.burst_written = true;
    record(settings, "burst-written", client, std::to_string(client.burst_bytes));
    spdlog::info("client {}: burst of {} alerts written ({} bytes)", client.id, burst.size(),
                 client.burst_bytes);
  }
}

// Alerts with numbered symbols on a fixed schedule: a late one does not shift the ones after it.
void queue_paced(QuicClient& client, const QuicSettings& settings, std::uint64_t now) {
  const std::uint64_t count = settings.stream.count.value_or(0);
  // Nanoseconds between alerts: a rate of 4 gives 250,000,000.
  const auto period = static_cast<std::uint64_t>(1e9 / settings.stream.rate);
  while (client.sent < count && now >= client.next_alert) {
    ++client.sent;
    const std::string symbol = paced_symbol(client.sent);
    client.backlog.push_back(framed_message(
        alert_with_symbol(client.generator, symbol, std::chrono::system_clock::now())));
    record(settings, "sent", client, symbol);
    // Computed from the start and not from now, so delays do not add up. At a rate of 2, after the
    // third alert the fourth is due at paced_start plus 1.5 seconds, however late the third was.
    client.next_alert = client.sent < count ? client.paced_start + period * client.sent : NEVER;
  }
  send_backlog(client);
}

// Queues what is due: the script's next steps, or alerts, news and pings at their times.
void queue_due(QuicClient& client, const QuicSettings& settings, std::uint64_t now) {
  if (!client.authenticated || client.closing) return;
  if (settings.stream.mode == StreamMode::burst) return queue_burst(client, settings);
  if (settings.stream.mode == StreamMode::paced) return queue_paced(client, settings, now);
  if (settings.script) {
    const auto& steps = *settings.script;
    while (client.script_step < steps.size()) {
      const ScriptStep& step = steps[client.script_step];
      if (step.kind == ScriptStep::Kind::close) {
        // After what is queued has gone out: the close is written last.
        client.close_requested = true;
        return;
      }
      // A refused step stays the current one and is tried again in the next round.
      if (!client.conn->send_uni(step.bytes, step.fin)) return;  // waits for stream credit
      ++client.script_step;
    }
    return;
  }
  const bool alerts_left = !settings.stream.count || client.sent < *settings.stream.count;
  // At most one alert per call. When behind, the next due time is already past, so the loop wakes
  // at once and catches up round by round.
  if (alerts_left && now >= client.next_alert) {
    const auto stamp = std::chrono::system_clock::now();
    client.backlog.push_back(framed_message(alert_message(client.generator.next_alert(stamp))));
    if (auto news = client.generator.next_news(stamp)) {
      client.backlog.push_back(framed_message(news_context_message(*news)));
    }
    ++client.sent;
    // The next delay counts from the due time, which keeps the average rate, but from no more than
    // one second ago. If an alert due at 10 s goes out at 15 s, the delay counts from 14 s, so a
    // long stall does not cause an equally long flood.
    client.next_alert = std::max(client.next_alert, now - 1'000'000'000) +
                        ns_of(client.generator.next_delay(settings.stream.rate));
  }
  if (now >= client.next_ping) {
    client.backlog.push_back(framed_message(ping_message()));
    // Advances from the due time and not from now, so the ping schedule does not drift.
    client.next_ping += ns_of(settings.stream.ping_interval);
  }
  send_backlog(client);
}

// A close sent by the peer is preferred to the failure text, because it carries the peer's code
// and reason.
void log_end(const QuicClient& client) {
  if (const auto& peer = client.conn->peer_close()) {
    spdlog::info("client {}: closed by client: code {} reason \"{}\"", client.id, peer->code,
                 peer->reason);
  } else {
    spdlog::info("client {}: disconnected ({})", client.id,
                 client.conn->failure().value_or("closed"));
  }
}

}  // namespace

// The host must be a numeric address; names are not resolved, so "localhost" is an error. Each
// later step runs only if the one before it succeeded, which keeps the first error for the
// message.
Result<udp::socket> open_quic_listener(asio::io_context& io, const std::string& host,
                                       std::uint16_t port) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) return Error::msg(fmt::format("bad address {}: {}", host, ec.message()));
  udp::socket socket(io);
  const udp::endpoint endpoint(address, port);
  socket.open(endpoint.protocol(), ec);
  if (!ec) socket.bind(endpoint, ec);
  // serve_quic reads until the kernel has nothing left; on a blocking socket that last read would
  // halt the whole coroutine.
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return Error::msg(fmt::format("cannot listen on {}: {}", host, ec.message()));
  return socket;
}

asio::awaitable<void> serve_quic(udp::socket socket, QuicSettings settings) {
  using namespace asio::experimental::awaitable_operators;
  std::map<udp::endpoint, QuicClient> clients;
  std::uint64_t next_id = 0;
  // Larger than any UDP payload, so no datagram is cut off.
  std::vector<std::uint8_t> buffer(65536);
  asio::steady_timer timer(socket.get_executor());
  const udp::endpoint local = socket.local_endpoint();
  OutgoingPackets out;
  SegmentedSender io;

  for (;;) {
    // Every datagram the kernel holds.
    for (;;) {
      udp::endpoint from;
      boost::system::error_code ec;
      const std::size_t size = socket.receive_from(asio::buffer(buffer), from, 0, ec);
      // Normally "would block", meaning the queue is empty; any other error ends the draining as
      // well.
      if (ec) break;
      const std::span<const std::uint8_t> datagram(buffer.data(), size);
      const std::uint64_t now = now_ns();
      if (auto found = clients.find(from); found != clients.end()) {
        (void)found->second.conn->receive(datagram, now);
        continue;
      }
      auto accepted = QuicServerConnection::accept(
          datagram, local, from, settings.credentials->get(), now, settings.idle_timeout_ns);
      if (!accepted) {
        spdlog::debug("datagram from {} starts no connection: {}", from.address().to_string(),
                      accepted.error().message());
        continue;
      }
      // A configured seed is given to every client, so each of them starts its generator from the
      // same state.
      const std::uint64_t seed = settings.stream.seed.value_or(std::random_device{}());
      const std::uint64_t id = ++next_id;
      spdlog::info("client {} ({}:{}): connecting, seed {}", id, from.address().to_string(),
                   from.port(), seed);
      // Builds the client in place in the map node from its three constructor arguments.
      clients.emplace(std::piecewise_construct, std::forward_as_tuple(from),
                      std::forward_as_tuple(id, std::move(*accepted), seed));
    }

    // Each client: expiry, what it said, what is due, and the packets that makes.
    std::uint64_t wake = NEVER;
    for (auto it = clients.begin(); it != clients.end();) {
      QuicClient& client = it->second;
      const std::uint64_t now = now_ns();
      if (!client.conn->failure() && now >= client.conn->expiry()) {
        (void)client.conn->on_expiry(now);
      }
      // The packet buffer is shared by all clients, so it must be empty before this one writes to
      // it.
      out.clear();
      if (!client.conn->failure()) {
        // Reading comes before queueing and writing, so a request accepted in this round gets its
        // answer in the same round.
        read_lines(client, settings, now);
        queue_due(client, settings, now);
        (void)client.conn->write(out, now);
        // Pacing may hold queued data back for a while: the close waits until all of it is out,
        // or the client would see the close before the last message.
        if (client.close_requested && !client.closing && client.conn->all_written()) {
          spdlog::info("client {}: closing as scripted", client.id);
          (void)client.conn->close(1, "scripted close", out, now);
          client.closing = true;
        }
        (void)io.send(socket, out, it->first);
      }
      if (client.conn->failure()) {
        log_end(client);
        it = clients.erase(it);
        continue;
      }
      wake = std::min({wake, client.conn->expiry(), client.next_ping});
      const bool alerts_left = !settings.stream.count || client.sent < *settings.stream.count;
      // Scripts and bursts have no alert times; they go on when a datagram, such as one granting
      // stream credit, or a connection timer wakes the loop.
      if (alerts_left && !settings.script && settings.stream.mode != StreamMode::burst) {
        wake = std::min(wake, client.next_alert);
      }
      ++it;
    }

    // NEVER cannot be converted directly: as a signed 64-bit count it becomes -1, a time in the
    // past, and the loop would spin.
    timer.expires_at(wake == NEVER
                         ? asio::steady_timer::time_point::max()
                         : asio::steady_timer::time_point(std::chrono::nanoseconds(wake)));
    // The first wait to finish cancels the other. Errors come back as values, so cancellation or a
    // closed socket does not throw, and the check below decides whether to end.
    co_await (socket.async_wait(udp::socket::wait_read, asio::as_tuple(asio::use_awaitable)) ||
              timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (!socket.is_open()) co_return;
  }
}

}  // namespace orvane::sim

/*
 * Serves simulated alert feeds to QUIC clients from one UDP socket and one coroutine, with clients
 * told apart by their remote endpoint. Each pass of serve_quic first drains the socket into the
 * connections, then visits the clients in turn: handle a due expiry, read lines, queue what is
 * due, write packets and send them. No alert, ping or script step is queued until read_lines has
 * accepted an authentication request, which also starts the alert and ping deadlines. The pass
 * ends with a sleep until a datagram arrives or the earliest deadline is reached.
 */
#include "quic_listener.hpp"

#include "alert_generator.hpp"
#include "messages.hpp"
#include "quic/protocol.hpp"
#include "quic_server_connection.hpp"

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
// The largest value there is, so a deadline that has not been set loses in std::min and cannot
// shorten the sleep.
constexpr std::uint64_t NEVER = std::numeric_limits<std::uint64_t>::max();

// Steady-clock time, because serve_quic turns deadlines back into time points of a steady timer. A
// wall clock would not fit there and could jump.
std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
          .count());
}

// Puts the length before the payload as 4 bytes, highest first, so a reader knows where the
// message ends: 300 bytes of payload start with 00 00 01 2C. The length has 32 bits, so the
// payload must stay below 4 GiB.
std::string framed(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(payload);
  return out;
}

// One client: its connection and where its stream stands.
struct QuicClient {
  QuicClient(std::uint64_t client_id, std::unique_ptr<QuicServerConnection> connection,
             std::uint64_t seed)
      : id(client_id), conn(std::move(connection)), generator(seed) {}

  std::uint64_t id;
  std::unique_ptr<QuicServerConnection> conn;
  // Seeded once per connection: with a seed in the settings, all clients start from the same one.
  AlertGenerator generator;
  bool authenticated = false;
  // Set by a refused request or a scripted close; queue_due then adds nothing more.
  bool closing = false;
  // Raised at a close step and acted on in serve_quic, since queue_due has no packet buffer to put
  // the close in.
  bool close_requested = false;
  std::uint64_t next_alert = NEVER;
  std::uint64_t next_ping = NEVER;
  // Counts alerts; news and pings do not use up the configured count.
  std::uint64_t sent = 0;
  // Moves on only after the step's stream was opened, so a blocked step is tried again on a later
  // pass.
  std::size_t script_step = 0;
  std::deque<std::string> backlog;  // framed messages waiting for stream credit
};

// Text that is not JSON gives a discarded value instead of an exception, and the object test
// refuses it. With no key configured, the key in the request is not looked at.
bool accepted_request(const std::string& line, const std::optional<std::string>& api_key) {
  const auto json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_object() || json.value("action", "") != "auth") return false;
  return !api_key || json.value("api_key", "") == *api_key;
}

// Reads the client's lines: the authentication request first, then pongs.
void read_lines(QuicClient& client, const QuicSettings& settings, std::uint64_t now) {
  // A reference to the connection's own buffer: erasing consumes the input, and a line still
  // without its line feed stays until more bytes arrive.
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
      // The true finishes the stream after the refusal. The client itself stays in the map until
      // its connection reports a failure.
      client.conn->send_bidi("{\"status\":\"error\",\"message\":\"invalid api key\"}\n", true);
      client.closing = true;
      return;
    }
    spdlog::info("client {}: authenticated", client.id);
    client.authenticated = true;
    client.conn->send_bidi(settings.auth_response, settings.end_after_response);
    // The first alert waits for one generated delay and the first ping for one whole interval, so
    // neither is due at once.
    client.next_alert =
        now + static_cast<std::uint64_t>(client.generator.next_delay(settings.stream.rate).count());
    client.next_ping = now + static_cast<std::uint64_t>(
                                 std::chrono::nanoseconds(settings.stream.ping_interval).count());
  }
}

// Queues what is due: the script's next steps, or alerts, news and pings at their times.
void queue_due(QuicClient& client, const QuicSettings& settings, std::uint64_t now) {
  if (!client.authenticated || client.closing) return;
  if (settings.script) {
    const auto& steps = *settings.script;
    while (client.script_step < steps.size()) {
      const ScriptStep& step = steps[client.script_step];
      if (step.kind == ScriptStep::Kind::close) {
        // After what is queued has gone out: the close is written last.
        client.close_requested = true;
        return;
      }
      if (!client.conn->send_uni(step.bytes, step.fin)) return;  // waits for stream credit
      ++client.script_step;
    }
    return;
  }
  const bool alerts_left = !settings.stream.count || client.sent < *settings.stream.count;
  if (alerts_left && now >= client.next_alert) {
    // One wall-clock stamp goes to the generator for both the alert and its news, while the
    // schedule stays on the steady clock.
    const auto stamp = std::chrono::system_clock::now();
    client.backlog.push_back(framed(alert_message(client.generator.next_alert(stamp))));
    if (auto news = client.generator.next_news(stamp)) {
      client.backlog.push_back(framed(news_context_message(*news)));
    }
    ++client.sent;
    // Counts from the planned time so that small delays are made up, but from no more than one
    // second back. Planned at 10 s, reached at 15 s, with a delay of 0.5 s: the next is due at
    // 14.5 s, not 10.5 s, which limits the rush after a stall.
    client.next_alert =
        std::max(client.next_alert, now - 1'000'000'000) +
        static_cast<std::uint64_t>(client.generator.next_delay(settings.stream.rate).count());
  }
  if (now >= client.next_ping) {
    client.backlog.push_back(framed(ping_message()));
    // Added to the planned time, so a late ping does not shift the later ones: planned at 15 s and
    // queued at 16 s, the next is still due at 30 s with a 15 s interval.
    client.next_ping +=
        static_cast<std::uint64_t>(std::chrono::nanoseconds(settings.stream.ping_interval).count());
  }
  // Each message takes a stream of its own. The front is dropped only after it was taken, so
  // messages keep their order while they wait.
  while (!client.backlog.empty() && client.conn->send_uni(client.backlog.front())) {
    client.backlog.pop_front();
  }
}

// The packets lie back to back in out.bytes, and each must become its own datagram: sizes 1200 and
// 300 are sent from offsets 0 and 1200. A send error does not stop the walk, as QUIC treats an
// unsent packet like a lost one.
void send_all(udp::socket& socket, const udp::endpoint& to, const OutgoingPackets& out) {
  std::size_t at = 0;
  for (const std::size_t size : out.sizes) {
    boost::system::error_code ec;
    socket.send_to(asio::buffer(out.bytes.data() + at, size), to, 0, ec);
    at += size;
  }
}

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

Result<udp::socket> open_quic_listener(asio::io_context& io, const std::string& host,
                                       std::uint16_t port) {
  boost::system::error_code ec;
  // Takes a numeric address; make_address looks up no names.
  const auto address = asio::ip::make_address(host, ec);
  if (ec) return Error::msg(fmt::format("bad address {}: {}", host, ec.message()));
  udp::socket socket(io);
  const udp::endpoint endpoint(address, port);
  socket.open(endpoint.protocol(), ec);
  if (!ec) socket.bind(endpoint, ec);
  // The drain loop in serve_quic depends on this: an empty socket must give an error at once
  // instead of blocking the thread.
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return Error::msg(fmt::format("cannot listen on {}: {}", host, ec.message()));
  return socket;
}

asio::awaitable<void> serve_quic(udp::socket socket, QuicSettings settings) {
  using namespace asio::experimental::awaitable_operators;
  std::map<udp::endpoint, QuicClient> clients;
  std::uint64_t next_id = 0;
  // The length field of UDP has 16 bits, so a datagram always fits.
  std::vector<std::uint8_t> buffer(65536);
  asio::steady_timer timer(socket.get_executor());
  const udp::endpoint local = socket.local_endpoint();
  OutgoingPackets out;

  for (;;) {
    // Every datagram the kernel holds.
    for (;;) {
      udp::endpoint from;
      boost::system::error_code ec;
      const std::size_t size = socket.receive_from(asio::buffer(buffer), from, 0, ec);
      if (ec) break;
      const std::span<const std::uint8_t> datagram(buffer.data(), size);
      const std::uint64_t now = now_ns();
      if (auto found = clients.find(from); found != clients.end()) {
        (void)found->second.conn->receive(datagram, now);
        continue;
      }
      // accept also reads this datagram into the new connection, so it is not passed to receive
      // again.
      auto accepted = QuicServerConnection::accept(
          datagram, local, from, settings.credentials->get(), now, settings.idle_timeout_ns);
      if (!accepted) {
        spdlog::debug("datagram from {} starts no connection: {}", from.address().to_string(),
                      accepted.error().message());
        continue;
      }
      const std::uint64_t seed = settings.stream.seed.value_or(std::random_device{}());
      const std::uint64_t id = ++next_id;
      spdlog::info("client {} ({}:{}): connecting, seed {}", id, from.address().to_string(),
                   from.port(), seed);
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
      // The buffer is shared by the clients; without this, packets of the previous one would go to
      // this address.
      out.clear();
      if (!client.conn->failure()) {
        read_lines(client, settings, now);
        queue_due(client, settings, now);
        (void)client.conn->write(out, now);
        if (client.close_requested && !client.closing) {
          spdlog::info("client {}: closing as scripted", client.id);
          (void)client.conn->close(1, "scripted close", out, now);
          client.closing = true;
        }
        send_all(socket, it->first, out);
      }
      if (client.conn->failure()) {
        log_end(client);
        it = clients.erase(it);
        continue;
      }
      wake = std::min({wake, client.conn->expiry(), client.next_ping});
      const bool alerts_left = !settings.stream.count || client.sent < *settings.stream.count;
      // Once the count is reached, next_alert is no longer moved on. Counting it in would leave a
      // deadline in the past, and the loop would not sleep.
      if (alerts_left && !settings.script) wake = std::min(wake, client.next_alert);
      ++it;
    }

    // NEVER needs its own case: as signed nanoseconds it would become -1, a time long past.
    timer.expires_at(wake == NEVER
                         ? asio::steady_timer::time_point::max()
                         : asio::steady_timer::time_point(std::chrono::nanoseconds(wake)));
    co_await (socket.async_wait(udp::socket::wait_read, asio::as_tuple(asio::use_awaitable)) ||
              timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (!socket.is_open()) co_return;
  }
}

}  // namespace orvane::sim

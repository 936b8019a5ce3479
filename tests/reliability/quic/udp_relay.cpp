/*
 * Relays UDP between clients and one server, applying loss, reordering and blackouts on the way.
 * Clients send to the front socket; each client address gets an upstream socket of its own, so the
 * server sees separate peers and each answer finds its way back. Both directions run through
 * hold_or_pass, which may keep a datagram back, and otherwise through pass, which drops or sends
 * it. Once the relay's thread runs, State is used only by handlers on that thread and needs no
 * lock; the settings and counters shared with callers are atomics.
 */
#include "udp_relay.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace orvane::test {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

// A held datagram is let go after this long when no later one comes to overtake it.
constexpr auto HOLD_LIMIT = 10ms;

using Bytes = std::vector<std::uint8_t>;

// One direction of one client's path: at most one datagram held back for reordering.
struct Pipe {
  explicit Pipe(asio::io_context& io) : timer(io) {}
  std::optional<std::function<void()>> held;
  asio::steady_timer timer;
};

// A client as the server sees it: a socket of the relay's own, connected to the server.
struct Upstream {
  explicit Upstream(asio::io_context& io) : socket(io), to_server(io), to_client(io) {}
  udp::socket socket;
  Pipe to_server;
  Pipe to_client;
  std::array<std::uint8_t, 65536> buffer{};
};

}  // namespace

struct UdpRelay::State {
  State(UdpRelay& owner, asio::io_context& io_context, const udp::endpoint& target,
        std::uint64_t seed)
      : relay(owner),
        io(io_context),
        front(io_context, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
        server(target),
        random(seed),
        guard(io_context.get_executor()) {}

  UdpRelay& relay;
  asio::io_context& io;
  udp::socket front;
  udp::endpoint server;
  std::mt19937_64 random;
  // Keeps run() going after the sockets are closed, so a second stop(), such as the destructor's
  // after an explicit one, still has a thread to run its handler.
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  // Held by pointer so that an Upstream keeps its address; pending reads and timers refer to it.
  std::map<udp::endpoint, std::unique_ptr<Upstream>> clients;
  std::array<std::uint8_t, 65536> buffer{};
  udp::endpoint from;
  bool stopped = false;

  bool chance(double share) {
    // A share of 0 returns before drawing a number, so a fault that is switched off does not shift
    // the seeded sequence for the others.
    return share > 0 && std::uniform_real_distribution<double>(0, 1)(random) < share;
  }

  // Applies the faults to one datagram on its way through `pipe`; `send` puts it on the wire.
  void pass(Pipe& pipe, const std::function<void()>& send) {
    if (relay.blackhole_.load() || chance(relay.loss_.load())) {
      ++relay.dropped_;
      return;
    }
    send();
    ++relay.forwarded_;
    // With A held and B arriving, B is sent first and then A, and both count as forwarded. If B is
    // dropped instead, A stays held for a later datagram or the timer.
    if (pipe.held) {  // the one held back goes after this later one
      (*pipe.held)();
      pipe.held.reset();
      pipe.timer.cancel();
      ++relay.forwarded_;
    }
  }

  void hold_or_pass(Pipe& pipe, std::function<void()> send) {
    if (!pipe.held && !relay.blackhole_.load() && chance(relay.reorder_.load())) {
      pipe.held = std::move(send);
      pipe.timer.expires_after(HOLD_LIMIT);
      pipe.timer.async_wait([this, &pipe](const boost::system::error_code& ec) {
        // Cancelling cannot recall a handler that is already queued, so the empty slot is checked
        // as well as the error.
        if (ec || !pipe.held || stopped) return;
        (*pipe.held)();
        pipe.held.reset();
        ++relay.forwarded_;
      });
      return;
    }
    pass(pipe, send);
  }

  Upstream* upstream_for(const udp::endpoint& client) {
    auto found = clients.find(client);
    if (found != clients.end()) return found->second.get();
    auto upstream = std::make_unique<Upstream>(io);
    boost::system::error_code ec;
    upstream->socket.open(udp::v4(), ec);
    if (!ec) upstream->socket.bind(udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0), ec);
    if (!ec) upstream->socket.connect(server, ec);
    // Nothing has been stored yet, so this datagram is discarded and the client's next one tries
    // again.
    if (ec) return nullptr;
    Upstream* raw = upstream.get();
    clients.emplace(client, std::move(upstream));
    read_server(*raw, client);
    return raw;
  }

  void read_clients() {
    front.async_receive_from(
        asio::buffer(buffer), from, [this](const boost::system::error_code& ec, std::size_t size) {
          if (ec || stopped) return;
          if (Upstream* up = upstream_for(from)) {
            // The bytes are copied because a held datagram may be sent after the next read has
            // overwritten the buffer.
            auto send = [up, bytes = Bytes(buffer.begin(), buffer.begin() + size)] {
              boost::system::error_code ignored;
              up->socket.send(asio::buffer(bytes), 0, ignored);
            };
            hold_or_pass(up->to_server, std::move(send));
          }
          // The next read starts only after this datagram is dealt with, since buffer and from are
          // shared by all clients.
          read_clients();
        });
  }

  void read_server(Upstream& up, const udp::endpoint& client) {
    up.socket.async_receive(
        asio::buffer(up.buffer),
        [this, &up, client](const boost::system::error_code& ec, std::size_t size) {
          if (stopped) return;
          // A refused datagram (the server is gone) is reported on the next read; keep reading.
          if (ec && ec != asio::error::connection_refused) return;
          if (!ec) {
            auto send = [this, client, bytes = Bytes(up.buffer.begin(), up.buffer.begin() + size)] {
              boost::system::error_code ignored;
              front.send_to(asio::buffer(bytes), client, 0, ignored);
            };
            hold_or_pass(up.to_client, std::move(send));
          }
          read_server(up, client);
        });
  }

  void close_all() {
    // Set before closing, so handlers woken by the closed sockets or cancelled timers return
    // without reading or sending again. The Upstreams stay in the map because those handlers still
    // refer to them.
    stopped = true;
    boost::system::error_code ignored;
    front.close(ignored);
    for (auto& [client, up] : clients) {
      up->socket.close(ignored);
      up->to_server.timer.cancel();
      up->to_client.timer.cancel();
    }
  }
};

UdpRelay::UdpRelay(const udp::endpoint& server, std::uint64_t seed) {
  if (!server.address().is_loopback())
    throw std::invalid_argument("the relay serves loopback only");
  state_ = std::make_unique<State>(*this, io_, server, seed);
  port_ = state_->front.local_endpoint().port();
  state_->read_clients();
  // Started last, so the port and the first read are set up before another thread can touch the
  // state.
  thread_ = std::thread([this] { io_.run(); });
}

void UdpRelay::stop() {
  // Shared with the handler, so the promise still exists if the wait below gives up first.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  asio::post(io_, [this, done] {
    state_->close_all();
    done->set_value();
  });
  // Bounded: the relay's thread only ever runs short handlers.
  finished.wait_for(5s);
}

UdpRelay::~UdpRelay() {
  stop();
  // The work guard would otherwise keep run() from returning, and the join would not end.
  io_.stop();
  thread_.join();
}

}  // namespace orvane::test

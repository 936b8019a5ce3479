/*
 * Forwards TCP connections between loopback ports with coroutines that all run on one thread, and
 * bends the forwarding through flags those coroutines read. accept_loop pairs each accepted client
 * with a connection to the upstream port and starts two pipes for it, one per direction. The
 * public commands post their change to that thread through State::run and wait for it, so the
 * flags and the list of links need no lock. The counters are atomic because the test's thread
 * reads them directly.
 */
#include "fault_proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <stdexcept>
#include <thread>

namespace orvane::test {

namespace asio = boost::asio;
using asio::as_tuple;
using asio::use_awaitable;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// One proxied connection; owned by its two pipes, so it goes when both have ended.
struct Link {
  explicit Link(tcp::socket accepted) : client(std::move(accepted)) {}
  tcp::socket client;
  tcp::socket server{client.get_executor()};
  // Tells a pipe that resumes from a wait that both sockets have been dealt with, so it leaves
  // without passing an end on.
  bool closed = false;
};

std::size_t index(Direction direction) {
  return direction == Direction::to_server ? 0 : 1;
}

void abort_socket(tcp::socket& socket) {
  error_code ignored;
  // Linger with a timeout of zero makes close discard unsent data and send a RST instead of a FIN.
  socket.set_option(tcp::socket::linger(true, 0), ignored);
  socket.close(ignored);
}

void close_socket(tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

const auto loopback = asio::ip::make_address("127.0.0.1");

}  // namespace

struct FaultProxy::State {
  asio::io_context context;
  // Keeps run() going while nothing is pending (after refuse or cut) until the proxy goes.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  tcp::acceptor acceptor{context};
  std::uint16_t port = 0;
  std::uint16_t upstream = 0;
  // Weak, so that the list does not keep a finished connection alive; for_each_link removes the
  // expired entries.
  std::list<std::weak_ptr<Link>> links;

  // The faults in force; read and written on the proxy's thread only.
  std::chrono::milliseconds delay{0};
  bool stalled = false;
  // One budget per direction, shared by all connections.
  std::array<std::size_t, 2> pass{};  // bytes each direction may still forward while stalled
  std::array<bool, 2> dropping{};
  std::array<bool, 2> corrupting{};
  // Pipes held by a stall wait on this timer; every change of the faults wakes them.
  asio::steady_timer changed{context, asio::steady_timer::time_point::max()};

  std::atomic<std::size_t> accepted{0};
  std::array<std::atomic<std::uint64_t>, 2> forwarded{};
  std::atomic<std::uint64_t> held{0};
  std::thread thread;

  // Setting the expiry cancels the pending waits, and that is what wakes the pipes; the time set
  // is never reached.
  void wake_pipes() { changed.expires_at(asio::steady_timer::time_point::max()); }

  void listen() {
    const tcp::endpoint endpoint(loopback, port);
    acceptor.open(endpoint.protocol());
    // Lets resume bind the same port while earlier connections still linger on it.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // The first call binds port 0, for which the system picks a free port; keeping it makes a
    // later call listen on the same one.
    port = acceptor.local_endpoint().port();
  }

  // Runs `command` on the proxy's thread and waits for it, for a bounded time.
  void run(std::function<void()> command) {
    // Not to be called on the proxy's own thread, which would wait here for a command that only it
    // can run.
    std::promise<void> done;
    asio::post(context, [&] {
      command();
      done.set_value();
    });
    if (done.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      throw std::runtime_error("the fault proxy did not answer within 5 s");
    }
  }

  template <class Action>
  void for_each_link(Action action) {
    for (auto& weak : links) {
      if (auto link = weak.lock()) action(*link);
    }
    links.remove_if([](const std::weak_ptr<Link>& weak) { return weak.expired(); });
  }
};

namespace {

using State = FaultProxy::State;

// Moves what one side sends to the other side, applying the faults in force to each chunk.
asio::awaitable<void> pipe(State& state, std::shared_ptr<Link> link, Direction direction) {
  const std::size_t d = index(direction);
  tcp::socket& from = direction == Direction::to_server ? link->client : link->server;
  tcp::socket& to = direction == Direction::to_server ? link->server : link->client;
  std::array<unsigned char, 16384> buffer{};
  asio::steady_timer pause(state.context);
  error_code ec;
  while (!ec && !link->closed) {
    std::size_t n = 0;
    std::tie(ec, n) = co_await from.async_read_some(asio::buffer(buffer), as_tuple(use_awaitable));
    if (ec || link->closed) break;
    // The bytes are read all the same, so the sender is not held up; they do not count as
    // forwarded.
    if (state.dropping[d]) continue;
    // Done once, on reading: a chunk that a stall then holds goes out flipped even when resume has
    // cleared the flag.
    if (state.corrupting[d]) {
      std::transform(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                     buffer.begin(), [](unsigned char byte) { return byte ^ 0xFFU; });
    }
    if (state.delay.count() > 0) {
      pause.expires_after(state.delay);
      co_await pause.async_wait(as_tuple(use_awaitable));
    }
    // With pass at 10 and a chunk of 30 bytes, the first turn writes 10 and leaves pass at 0. The
    // second adds 20 to held and waits; after resume it takes them off again and the next turn
    // writes the 20.
    for (std::size_t done = 0; done < n && !ec && !link->closed;) {
      const std::size_t allowed = state.stalled ? std::min(n - done, state.pass[d]) : n - done;
      if (allowed == 0) {
        state.held += n - done;
        // Waking cancels the wait, so its error is expected and stays out of ec, which would end
        // the loop. The next turn looks at the flags afresh.
        co_await state.changed.async_wait(as_tuple(use_awaitable));
        state.held -= n - done;
        continue;
      }
      // Taken before the write suspends, so that the pipe of another connection cannot spend the
      // same bytes.
      if (state.stalled) state.pass[d] -= allowed;
      std::size_t written = 0;
      std::tie(ec, written) = co_await asio::async_write(
          to, asio::buffer(buffer.data() + done, allowed), as_tuple(use_awaitable));
      state.forwarded[d] += written;
      done += written;
    }
  }
  if (link->closed) co_return;
  // The other side learns of the end the way this side ended: a reset as a reset, else a FIN.
  if (ec == asio::error::connection_reset) {
    // Closing both sockets ends the opposite pipe's pending read or write with an error, and the
    // flag makes it return quietly.
    link->closed = true;
    abort_socket(to);
    abort_socket(from);
  } else {
    error_code ignored;
    // Only the sending half is shut, so the opposite pipe can still carry an answer back.
    to.shutdown(tcp::socket::shutdown_send, ignored);
  }
}

asio::awaitable<void> accept_loop(State& state) {
  for (;;) {
    auto [ec, client] = co_await state.acceptor.async_accept(as_tuple(use_awaitable));
    // refuse closes the acceptor, which ends the pending accept with operation_aborted; resume
    // starts a new loop.
    if (ec == asio::error::operation_aborted || !state.acceptor.is_open()) co_return;
    if (ec) continue;
    ++state.accepted;
    auto link = std::make_shared<Link>(std::move(client));
    // Known from the start, so that a command given while the server connection is still being
    // made applies to it too.
    state.links.push_back(link);
    // The upstream port is read for each connection, so set_upstream leaves open ones alone. The
    // next client is accepted only when this attempt has ended.
    auto [connect_ec] = co_await link->server.async_connect(tcp::endpoint(loopback, state.upstream),
                                                            as_tuple(use_awaitable));
    if (connect_ec || link->closed) {
      close_socket(link->client);  // no server: the client sees its connection end at once
      continue;
    }
    error_code ignored;
    // Without Nagle's algorithm small pieces, such as the few bytes a stall lets pass, go out at
    // once.
    link->client.set_option(tcp::no_delay(true), ignored);
    link->server.set_option(tcp::no_delay(true), ignored);
    asio::co_spawn(state.context, pipe(state, link, Direction::to_server), asio::detached);
    asio::co_spawn(state.context, pipe(state, link, Direction::to_client), asio::detached);
  }
}

}  // namespace

FaultProxy::FaultProxy(std::uint16_t upstream_port) : state_(std::make_unique<State>()) {
  state_->upstream = upstream_port;
  // Listening comes before the thread starts, so the port is known and clients can connect as soon
  // as the constructor returns.
  state_->listen();
  asio::co_spawn(state_->context, accept_loop(*state_), asio::detached);
  state_->thread = std::thread([this] { state_->context.run(); });
}

FaultProxy::~FaultProxy() {
  // stop makes run() return in spite of the work guard; the join must come before the state is
  // destroyed, since the thread uses it.
  state_->context.stop();
  state_->thread.join();
}

std::uint16_t FaultProxy::port() const {
  return state_->port;
}

std::size_t FaultProxy::accepted() const {
  return state_->accepted;
}

std::uint64_t FaultProxy::forwarded(Direction direction) const {
  return state_->forwarded[index(direction)];
}

std::uint64_t FaultProxy::held() const {
  return state_->held;
}

void FaultProxy::set_upstream(std::uint16_t upstream_port) {
  state_->run([this, upstream_port] { state_->upstream = upstream_port; });
}

void FaultProxy::delay(std::chrono::milliseconds per_chunk) {
  state_->run([this, per_chunk] { state_->delay = per_chunk; });
}

void FaultProxy::stall(std::size_t pass) {
  state_->run([this, pass] {
    state_->stalled = true;
    state_->pass = {pass, pass};
  });
}

void FaultProxy::cut() {
  state_->run([this] {
    state_->for_each_link([](Link& link) {
      link.closed = true;
      close_socket(link.client);
      close_socket(link.server);
    });
    // Pipes held by a stall wait on the timer and not on a socket, so closing the sockets does not
    // wake them.
    state_->wake_pipes();
  });
}

void FaultProxy::reset() {
  state_->run([this] {
    state_->for_each_link([](Link& link) {
      link.closed = true;
      abort_socket(link.client);
      abort_socket(link.server);
    });
    state_->wake_pipes();
  });
}

void FaultProxy::drop(Direction direction) {
  state_->run([this, direction] { state_->dropping[index(direction)] = true; });
}

void FaultProxy::corrupt(Direction direction) {
  state_->run([this, direction] { state_->corrupting[index(direction)] = true; });
}

void FaultProxy::refuse() {
  state_->run([this] {
    error_code ignored;
    state_->acceptor.close(ignored);
  });
}

void FaultProxy::resume() {
  state_->run([this] {
    state_->delay = std::chrono::milliseconds(0);
    state_->stalled = false;
    state_->dropping = {};
    state_->corrupting = {};
    state_->wake_pipes();
    // Only after refuse: while the acceptor is open, its loop is still running and needs no second
    // one beside it.
    if (!state_->acceptor.is_open()) {
      state_->listen();
      asio::co_spawn(state_->context, accept_loop(*state_), asio::detached);
    }
  });
}

}  // namespace orvane::test

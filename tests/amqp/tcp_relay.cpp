#include "tcp_relay.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <future>
#include <list>
#include <thread>

namespace orvane::test {

namespace asio = boost::asio;
using asio::ip::tcp;

struct TcpRelay::State {
  asio::io_context context;
  // Keeps run() going after stop(), when no socket is left, until the relay goes.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::list<tcp::socket> sockets;  // every relayed socket, closed by stop()
  std::uint16_t upstream = 0;
  std::uint16_t port = acceptor.local_endpoint().port();  // kept: the acceptor closes
  std::thread thread;
  bool stopped = false;
  // Wakes the connections waiting while the relay is held; expires never otherwise.
  asio::steady_timer release{context, asio::steady_timer::time_point::max()};
  bool held = false;
};

namespace {

asio::awaitable<void> pipe(tcp::socket& from, tcp::socket& to) {
  std::array<char, 16384> buffer{};
  try {
    for (;;) {
      const std::size_t n =
          co_await from.async_read_some(asio::buffer(buffer), asio::use_awaitable);
      co_await asio::async_write(to, asio::buffer(buffer.data(), n), asio::use_awaitable);
    }
  } catch (const std::exception&) {
    boost::system::error_code ignored;
    to.shutdown(tcp::socket::shutdown_both, ignored);
  }
}

// Carries one accepted connection to the broker, once the relay is not held.
asio::awaitable<void> relay(TcpRelay::State* state, tcp::socket client) {
  auto& a = state->sockets.emplace_back(std::move(client));
  while (state->held) {
    boost::system::error_code ignored;
    co_await state->release.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  if (!a.is_open()) co_return;  // cut while it waited
  tcp::socket server(state->context);
  boost::system::error_code failed;
  co_await server.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state->upstream),
                                asio::redirect_error(asio::use_awaitable, failed));
  if (failed) {  // the broker is down: the client sees its connection end
    a.close(failed);
    co_return;
  }
  auto& b = state->sockets.emplace_back(std::move(server));
  asio::co_spawn(state->context, pipe(a, b), asio::detached);
  asio::co_spawn(state->context, pipe(b, a), asio::detached);
}

asio::awaitable<void> accept_loop(TcpRelay::State* state) {
  for (;;) {
    tcp::socket client = co_await state->acceptor.async_accept(asio::use_awaitable);
    asio::co_spawn(state->context, relay(state, std::move(client)), asio::detached);
  }
}

// Runs `fn` on the relay's thread and waits for it.
template <class Fn>
void on_relay_thread(TcpRelay::State& state, Fn fn) {
  std::promise<void> done;
  asio::post(state.context, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace

TcpRelay::TcpRelay(std::uint16_t upstream_port) : state_(std::make_unique<State>()) {
  state_->upstream = upstream_port;
  asio::co_spawn(state_->context, accept_loop(state_.get()), asio::detached);
  state_->thread = std::thread([this] { state_->context.run(); });
}

TcpRelay::~TcpRelay() {
  stop();
  state_->work.reset();
  state_->context.stop();
  state_->thread.join();
}

std::uint16_t TcpRelay::port() const {
  return state_->port;
}

void TcpRelay::stop() {
  on_relay_thread(*state_, [this] {
    if (state_->stopped) return;
    state_->stopped = true;
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
    for (auto& socket : state_->sockets) socket.close(ignored);
  });
}

void TcpRelay::cut() {
  on_relay_thread(*state_, [this] {
    boost::system::error_code ignored;
    for (auto& socket : state_->sockets) socket.close(ignored);
  });
}

void TcpRelay::hold(bool held) {
  on_relay_thread(*state_, [this, held] {
    state_->held = held;
    if (!held) state_->release.cancel();
  });
}

}  // namespace orvane::test

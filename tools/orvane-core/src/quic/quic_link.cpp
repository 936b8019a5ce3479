#include "quic/quic_link.hpp"

#include "quic/quic_url.hpp"

#include <boost/asio/defer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <limits>

namespace orvane {

namespace asio = boost::asio;
using asio::use_awaitable;
using asio::ip::udp;

std::uint64_t quic_now() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

Result<udp::socket> open_quic_socket(const asio::any_io_executor& executor,
                                     const udp::endpoint& server) {
  udp::socket socket(executor);
  boost::system::error_code ec;
  const udp::endpoint local = local_bind_address(server);
  socket.open(local.protocol(), ec);
  if (!ec) socket.bind(local, ec);
  if (!ec) socket.connect(server, ec);
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return Error::msg(ec.message());
  return socket;
}

QuicLink::QuicLink(udp::socket socket, std::unique_ptr<ClientConnection> connection)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      wakeups_(socket_, timer_),
      connection_(std::move(connection)) {}

QuicLink::~QuicLink() {
  if (!closed_ && status()) close(0, "");
}

Result<void> QuicLink::status() const {
  if (!connection_->status()) return connection_->status();
  return socket_status_;
}

void QuicLink::send_pending() {
  if (!status()) return;
  out_.clear();
  if (!connection_->write(out_, quic_now())) return;
  if (const auto ec = io_.send(socket_, out_); ec) socket_status_ = Error::msg(ec.message());
}

void QuicLink::take_datagrams() {
  const auto ec = io_.receive(socket_, [this](std::span<const std::uint8_t> datagram) {
    return static_cast<bool>(connection_->receive(datagram, quic_now()));
  });
  if (ec && socket_status_) socket_status_ = Error::msg(ec.message());
}

asio::awaitable<void> QuicLink::wait(EventBatch& batch, ShutdownReceiver* shutdown) {
  if (!status()) {
    batch.flush();
    co_return;
  }
  // During a burst the next datagrams are usually waiting in the kernel already: they are taken
  // at once, and the batch grows over a few turns, so the main loop wakes and draws once for them
  // rather than once per small read. Every few turns the batch goes and the strand's other work
  // (the main loop drawing it) gets its turn, as a continuation of this worker's (defer), which
  // wakes no other worker. The read loop looks at the signal before every step either way, and a
  // due timer is served below.
  boost::system::error_code ec;
  if (socket_.available(ec) > 0 && !ec) {
    if (++turns_since_yield_ < TURNS_BEFORE_YIELD) {
      serve_socket_and_timer();
      co_return;
    }
    turns_since_yield_ = 0;
    batch.flush();
    co_await asio::defer(co_await asio::this_coro::executor, use_awaitable);
    serve_socket_and_timer();
    co_return;
  }

  turns_since_yield_ = 0;
  batch.flush();  // what was decoded goes to the main loop before the feed sleeps
  wakeups_.arm_socket();
  const std::uint64_t expiry = connection_->expiry();
  if (expiry != std::numeric_limits<std::uint64_t>::max()) {
    wakeups_.arm_timer(
        asio::steady_timer::time_point(std::chrono::duration_cast<asio::steady_timer::duration>(
            std::chrono::nanoseconds(expiry))));
  }
  if (shutdown != nullptr) wakeups_.arm_shutdown(*shutdown);
  co_await wakeups_.park();
  serve_socket_and_timer();
}

void QuicLink::serve_socket_and_timer() {
  take_datagrams();
  if (status() && quic_now() >= connection_->expiry()) {
    (void)connection_->on_expiry(quic_now());
  }
  send_pending();
}

void QuicLink::close(std::uint64_t code, std::string_view reason) {
  closed_ = true;
  out_.clear();
  if (!connection_->close(code, reason, out_, quic_now())) return;
  (void)io_.send(socket_, out_);
}

}  // namespace orvane

#include "quic/quic_wakeups.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <optional>

namespace orvane {

namespace asio = boost::asio;
using boost::system::error_code;

struct QuicWakeups::State {
  explicit State(const asio::any_io_executor& executor) : wake(executor, 1) {}

  void fired() { wake.try_send(error_code{}); }

  // One slot: a wake-up nobody waited for is kept for the next park.
  asio::experimental::channel<void(error_code)> wake;
  bool socket_armed = false;
  bool shutdown_armed = false;
  std::optional<asio::steady_timer::time_point> timer_due;  // of the armed timer wait
  std::uint64_t timer_moves = 0;  // tells a moved wait's late completion from the armed one's
  asio::cancellation_signal shutdown_cancel;
};

QuicWakeups::QuicWakeups(asio::ip::udp::socket& socket, asio::steady_timer& timer)
    : socket_(socket), timer_(timer), state_(std::make_shared<State>(socket.get_executor())) {}

QuicWakeups::~QuicWakeups() {
  if (state_->shutdown_armed) state_->shutdown_cancel.emit(asio::cancellation_type::all);
}

void QuicWakeups::arm_socket() {
  if (state_->socket_armed) return;
  state_->socket_armed = true;
  socket_.async_wait(asio::ip::udp::socket::wait_read, [state = state_](error_code) {
    state->socket_armed = false;
    state->fired();
  });
}

void QuicWakeups::arm_timer(asio::steady_timer::time_point due) {
  if (due == asio::steady_timer::time_point::max()) return;  // nothing to wait for
  if (state_->timer_due && *state_->timer_due <= due) return;
  timer_.expires_at(due);  // a wait armed for later comes back cancelled
  state_->timer_due = due;
  const std::uint64_t move = ++state_->timer_moves;
  timer_.async_wait([state = state_, move](error_code ec) {
    if (ec == asio::error::operation_aborted || move != state->timer_moves) return;
    state->timer_due.reset();
    state->fired();
  });
}

void QuicWakeups::arm_shutdown(ShutdownReceiver& signal) {
  if (state_->shutdown_armed) return;
  state_->shutdown_armed = true;
  // The signal completes the wait on the handler's executor: the link's strand.
  signal.async_wait_change(asio::bind_cancellation_slot(
      state_->shutdown_cancel.slot(),
      asio::bind_executor(socket_.get_executor(), [state = state_](error_code) {
        state->shutdown_armed = false;
        state->fired();
      })));
}

asio::awaitable<void> QuicWakeups::park() {
  co_await state_->wake.async_receive(asio::as_tuple(asio::use_awaitable));
}

}  // namespace orvane

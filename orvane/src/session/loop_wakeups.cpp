#include "session/loop_wakeups.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <csignal>
#include <string>

namespace orvane {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A descriptor of the same terminal (or pipe) with an open file description of its own: the
// reactor switches what it waits on to non-blocking mode, and on a shared description that would
// also make writes to standard output (the same terminal) fail whenever the terminal is busy, and
// leave the shell's input non-blocking after the program ends.
int own_description(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  return reopened >= 0 ? reopened : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

LoopWakeups::LoopWakeups(const asio::any_io_executor& executor, int key_fd)
    : executor_(executor),
      timer_(executor),
      key_readiness_(executor, own_description(key_fd)),
      resize_signal_(executor),
      wake_(executor, 1) {}

void LoopWakeups::arm_timer(Clock::time_point due) {
  if (timer_armed_) return;
  timer_armed_ = true;
  timer_.expires_at(due);
  timer_.async_wait([this](error_code) {
    timer_armed_ = false;
    fired();
  });
}

void LoopWakeups::arm_alerts(AlertReceiver& alerts) {
  if (alerts_armed_) return;
  alerts_armed_ = true;
  // The channel completes the wait on the handler's executor: this strand.
  alerts.async_wait_ready(asio::bind_cancellation_slot(
      alerts_cancel_.slot(), asio::bind_executor(executor_, [this](error_code) {
        alerts_armed_ = false;
        fired();
      })));
}

void LoopWakeups::arm_keys() {
  if (keys_armed_) return;
  keys_armed_ = true;
  key_readiness_.async_wait(asio::posix::descriptor_base::wait_read, [this](error_code ec) {
    keys_armed_ = false;
    // An error (a descriptor that cannot be waited on) counts as readiness: the read that follows
    // finds out what is wrong and closes the key input, so the loop never spins on it.
    if (ec != asio::error::operation_aborted) keys_ready_ = true;
    fired();
  });
}

void LoopWakeups::arm_resize() {
  if (resize_armed_ || resize_failed_) return;
  if (!resize_installed_) {
    error_code error;
    resize_signal_.add(SIGWINCH, error);
    resize_failed_ = static_cast<bool>(error);
    if (resize_failed_) return;
    resize_installed_ = true;
  }
  resize_armed_ = true;
  resize_signal_.async_wait([this](error_code ec, int) {
    resize_armed_ = false;
    if (ec != asio::error::operation_aborted) resized_ = true;
    fired();
  });
}

asio::awaitable<void> LoopWakeups::park() {
  co_await wake_.async_receive(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<void> LoopWakeups::disarm() {
  error_code ignored;
  timer_.cancel();
  key_readiness_.cancel(ignored);
  resize_signal_.cancel(ignored);
  alerts_cancel_.emit(asio::cancellation_type::all);
  while (any_armed()) co_await park();
}

}  // namespace orvane

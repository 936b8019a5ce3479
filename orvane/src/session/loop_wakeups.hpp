#pragma once

#include "feed/alert_channel.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace orvane {

// The main loop's waits on its three sources (the redraw timer, the alert channel and the key
// descriptor) and on the terminal's resize signal (SIGWINCH). Each wait is armed once and stays
// armed until it fires, so a pass of the loop that finds nothing to do costs no new registration
// with the reactor; a wait that fires marks its source and wakes the parked loop. Everything here
// runs on the loop's own strand.
class LoopWakeups {
 public:
  using Clock = std::chrono::steady_clock;

  // `key_fd` is opened again for waiting only; the caller keeps reading the original.
  LoopWakeups(const boost::asio::any_io_executor& executor, int key_fd);
  LoopWakeups(const LoopWakeups&) = delete;
  LoopWakeups& operator=(const LoopWakeups&) = delete;

  // Each does nothing while its wait is still armed. A timer armed for an earlier time than `due`
  // fires early; the loop then finds nothing due and arms it again.
  void arm_timer(Clock::time_point due);
  void arm_alerts(AlertReceiver& alerts);
  void arm_keys();
  // Starts listening for SIGWINCH on the first call; does nothing when it cannot be installed.
  void arm_resize();

  // Whether the key descriptor became readable since the last call.
  bool take_keys_ready() { return std::exchange(keys_ready_, false); }
  // Whether the terminal was resized since the last call.
  bool take_resized() { return std::exchange(resized_, false); }

  // Suspends until one of the waits fires; at once when one fired since the last park.
  boost::asio::awaitable<void> park();

  // Cancels every armed wait and returns once each has come back; before destruction.
  boost::asio::awaitable<void> disarm();

 private:
  void fired() { wake_.try_send(boost::system::error_code{}); }
  bool any_armed() const { return timer_armed_ || alerts_armed_ || keys_armed_ || resize_armed_; }

  boost::asio::any_io_executor executor_;
  boost::asio::steady_timer timer_;
  boost::asio::posix::stream_descriptor key_readiness_;
  boost::asio::signal_set resize_signal_;
  boost::asio::cancellation_signal alerts_cancel_;
  // One slot: a wake-up that nobody waited for is kept for the next park.
  boost::asio::experimental::channel<void(boost::system::error_code)> wake_;
  bool timer_armed_ = false;
  bool alerts_armed_ = false;
  bool keys_armed_ = false;
  bool keys_ready_ = false;
  bool resize_armed_ = false;
  bool resize_installed_ = false;
  bool resize_failed_ = false;
  bool resized_ = false;
};

}  // namespace orvane

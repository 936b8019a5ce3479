#pragma once

#include "feed/shutdown_signal.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace orvane {

// The QUIC link's waits on its socket, its expiry timer and the shutdown signal. Each is armed once
// and stays armed until it fires, so a turn that has to wait registers nothing new with the
// reactor and cancels nothing: the timer is moved only when the connection's expiry comes before
// the time it is armed for (one armed for earlier fires early, and the link finds nothing due).
// Racing the three with `||` on every wait re-armed the timer and cancelled two waits per turn,
// each cancellation a handler of its own for some worker to wake up for.
//
// The handlers hold the waits' shared state, never the link: a link that ends with waits armed
// leaves them to come back (cancelled, as its socket and timer go) to that state alone.
class QuicWakeups {
 public:
  QuicWakeups(boost::asio::ip::udp::socket& socket, boost::asio::steady_timer& timer);
  QuicWakeups(const QuicWakeups&) = delete;
  QuicWakeups& operator=(const QuicWakeups&) = delete;
  // Cancels the shutdown wait; the socket's and the timer's end with their owners.
  ~QuicWakeups();

  // Each does nothing while its wait is armed (the timer: armed for `due` or earlier).
  void arm_socket();
  void arm_timer(boost::asio::steady_timer::time_point due);
  void arm_shutdown(ShutdownReceiver& signal);

  // Suspends until one of the waits fires; at once when one fired since the last park.
  boost::asio::awaitable<void> park();

 private:
  struct State;
  boost::asio::ip::udp::socket& socket_;
  boost::asio::steady_timer& timer_;
  std::shared_ptr<State> state_;
};

}  // namespace orvane

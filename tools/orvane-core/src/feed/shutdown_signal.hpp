#pragma once

#include "feed/ended.hpp"
#include "feed/shared_end.hpp"
#include "ready/ready_wait.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <utility>

// The shutdown signal: a watch of one boolean, safe across threads and strands. Senders set the
// value; each receiver reads the latest value and can wait for the next change. Sending while no
// receiver exists has no effect.

namespace orvane {

namespace feed_detail {
struct ShutdownState;
// How the state counts the copies of an end and hears that one has gone (SharedEnd).
struct ShutdownSenderEnd {
  static void join(ShutdownState& state);
  static void leave(std::shared_ptr<ShutdownState> state);
};
struct ShutdownReceiverEnd {
  static void join(ShutdownState& state);
  static void leave(std::shared_ptr<ShutdownState> state);
};
// Parks `wait` until the version differs from `seen` or every sender is gone (at once when that
// is already so).
void wait_shutdown_change(const std::shared_ptr<ShutdownState>& state, std::uint64_t seen,
                          tessaline_common::ReadyWaitPtr wait);
}  // namespace feed_detail

class ShutdownReceiver;

// A sending end; copyable. Receivers see every sender gone once the last copy goes.
class ShutdownSender {
 public:
  // Sets the value and wakes every receiver (even when the value is the same). Returns false and
  // changes nothing when no receiver exists.
  bool send(bool value) const;

 private:
  friend struct ShutdownSignal;
  explicit ShutdownSender(std::shared_ptr<feed_detail::ShutdownState> state)
      : state_(std::move(state)) {}
  // After a completed wait: whether a value was sent since the last one seen, marking it seen.
  bool take_change();
  feed_detail::SharedEnd<feed_detail::ShutdownState, feed_detail::ShutdownSenderEnd> state_;
};

// A receiving end. Copies start with the same "seen" mark as the original. Use one receiver from
// one task at a time.
class ShutdownReceiver {
 public:
  // The current value. Does not mark it as seen.
  bool value() const;

  // Whether a value was sent since this receiver last saw one (`changed` would complete at once
  // with true).
  bool has_changed() const;

  // Whether any sender remains.
  bool has_senders() const;

  // Marks a value sent since this receiver last saw one as seen; true when there was one. Never
  // waits.
  bool mark_seen() { return take_change(); }

  // Waits until a value was sent since this receiver last saw one and marks the current value as
  // seen (done); at once, every time, when every sender is gone and nothing new was sent (lost:
  // the value can never change). Cancellable through per-operation cancellation (any type), which
  // marks nothing (cancelled): a wait that loses a race ends as a value, not an exception.
  boost::asio::awaitable<Ended> changed();

  // Completes (with no error) once a value was sent since this receiver last saw one, or at once
  // when every sender is gone; marks nothing as seen. Supports per-operation cancellation (any
  // type), completing with operation_aborted: for a wait kept armed across many turns.
  template <class Token>
  auto async_wait_change(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [state = state_.shared(), seen = seen_](auto handler) {
          feed_detail::wait_shutdown_change(state, seen,
                                            tessaline_common::make_ready_wait(std::move(handler)));
        },
        token);
  }

 private:
  friend struct ShutdownSignal;
  ShutdownReceiver(std::shared_ptr<feed_detail::ShutdownState> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {}
  // After a completed wait: whether a value was sent since the last one seen, marking it seen.
  bool take_change();
  feed_detail::SharedEnd<feed_detail::ShutdownState, feed_detail::ShutdownReceiverEnd> state_;
  std::uint64_t seen_ = 0;
};

// A new signal holding `initial`: one sender and one receiver.
struct ShutdownSignal {
  ShutdownSender sender;
  ShutdownReceiver receiver;

  static ShutdownSignal create(bool initial = false);
};

}  // namespace orvane

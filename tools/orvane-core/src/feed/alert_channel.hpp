#pragma once

#include "feed/alert_return_lane.hpp"
#include "feed/consumer_event.hpp"
#include "feed/shared_end.hpp"
#include "ready/ready_wait.hpp"

#include <boost/asio/async_result.hpp>

#include <memory>
#include <utility>
#include <vector>

// The alert channel: unbounded, one sender (the feed task) and one receiver (the main loop), safe
// across threads and strands. A send never waits and fails only when the receiver is gone. The
// receiver sees the channel closed once the sender is gone and every queued item has been taken.

namespace orvane {

namespace feed_detail {
struct AlertChannelState;
// How the state hears that an end has gone (SharedEnd).
struct AlertSenderEnd {
  static void leave(std::shared_ptr<AlertChannelState> state);
};
struct AlertReceiverEnd {
  static void leave(std::shared_ptr<AlertChannelState> state);
};
// Parks `wait` until an item is queued or the channel closes (at once when that is already so).
void wait_alert_ready(const std::shared_ptr<AlertChannelState>& state,
                      tessaline_common::ReadyWaitPtr wait);
}  // namespace feed_detail

// The only sending end. Move-only; the channel closes when it goes.
class AlertSender {
 public:
  // Queues the event without waiting. Returns false (and drops the event) when the receiver is
  // gone or this sender was moved from.
  bool send(ConsumerEvent event) const;

  // Queues every event of `events`, in order, under one lock and with one wake-up of the
  // receiver, then clears `events`. Returns false (and drops them) when the receiver is gone.
  bool send_many(std::vector<ConsumerEvent>& events) const;

  // The channel's way back, from which the feed takes the records the main loop is done with;
  // none for a sender moved from.
  std::shared_ptr<AlertReturnLane> return_lane() const;

 private:
  friend struct AlertChannel;
  explicit AlertSender(std::shared_ptr<feed_detail::AlertChannelState> state)
      : state_(std::move(state)) {}
  feed_detail::SharedEnd<feed_detail::AlertChannelState, feed_detail::AlertSenderEnd> state_;
};

// The only receiving end. Move-only; dropping it makes every later send fail.
class AlertReceiver {
 public:
  // Moves up to `max` of the oldest queued items, in order, to the end of `out` without waiting,
  // under one lock. Returns false only when nothing was queued and the sender is gone.
  bool try_receive_many(std::vector<ConsumerEvent>& out, std::size_t max);

  // The channel's way back, to which the main loop gives the records it is done with; none for a
  // receiver moved from.
  std::shared_ptr<AlertReturnLane> return_lane() const;

  // Completes (with no error) once an item is queued or the channel is closed, without taking
  // anything. Supports per-operation cancellation (any type), completing with
  // operation_aborted, so it can lose a race in `awaitable_operators` `||` without losing an
  // item. One wait at a time.
  template <class Token>
  auto async_wait_ready(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [state = state_.shared()](auto handler) {
          feed_detail::wait_alert_ready(state,
                                        tessaline_common::make_ready_wait(std::move(handler)));
        },
        token);
  }

 private:
  friend struct AlertChannel;
  explicit AlertReceiver(std::shared_ptr<feed_detail::AlertChannelState> state)
      : state_(std::move(state)) {}
  feed_detail::SharedEnd<feed_detail::AlertChannelState, feed_detail::AlertReceiverEnd> state_;
};

// A new channel: its only sender and its only receiver.
struct AlertChannel {
  AlertSender sender;
  AlertReceiver receiver;

  static AlertChannel create();
};

}  // namespace orvane

/*
 * Both ends work on one shared state: senders push under the queue's mutex, take out the parked
 * wait and complete it only after unlocking, so the woken side can lock the queue at once. The
 * receiver waits for readiness, then drains in batches. Each end clears its own flag as it leaves,
 * and the other side learns of it from that flag.
 */
#include "feed/alert_channel.hpp"

#include "ready/ready_queue.hpp"

#include <boost/asio/error.hpp>

#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

namespace feed_detail {

using EventQueue = tessaline_common::ReadyQueue<ConsumerEvent>;

struct AlertChannelState {
  EventQueue queue;  // its mutex guards the two flags too
  bool sender_alive = true;
  bool receiver_alive = true;
  AlertReturnLane returns;  // the way back, under locks of its own

  // Also true with an empty queue once the sender has gone, so a wait ends on closure too. Call it
  // with the queue's mutex held.
  bool ready() const { return queue.queued() > 0 || !sender_alive; }
};

void wait_alert_ready(const std::shared_ptr<AlertChannelState>& state,
                      tessaline_common::ReadyWaitPtr wait) {
  if (!state) {  // a moved-from receiver: nothing will ever come
    tessaline_common::complete_ready_wait(std::move(wait), {});
    return;
  }
  EventQueue::park(state, &AlertChannelState::queue, std::move(wait),
                   [&state] { return state->ready(); });
}

void AlertSenderEnd::leave(std::shared_ptr<AlertChannelState> state) {
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state->queue.mutex);
    state->sender_alive = false;
    woken = state->queue.take_waiter();
  }
  state.reset();
  EventQueue::complete(std::move(woken));
}

void AlertReceiverEnd::leave(std::shared_ptr<AlertChannelState> state) {
  std::vector<ConsumerEvent> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(state->queue.mutex);
    // Set under the same lock as the drop: a send checks this flag under that lock, so no event
    // can be queued after the queue is emptied.
    state->receiver_alive = false;
    state->queue.drop_all(dropped);
  }
  state.reset();
}

}  // namespace feed_detail

AlertChannel AlertChannel::create() {
  auto state = std::make_shared<feed_detail::AlertChannelState>();
  return AlertChannel{AlertSender(state), AlertReceiver(state)};
}

bool AlertSender::send(ConsumerEvent event) const {
  if (!state_) return false;
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state_->queue.mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push(std::move(event));
    woken = state_->queue.take_waiter();
  }
  feed_detail::EventQueue::complete(std::move(woken));
  return true;
}

bool AlertSender::send_many(std::vector<ConsumerEvent>& events) const {
  // True here says nothing about the receiver, which may already be gone.
  if (events.empty()) return true;
  if (!state_) {
    events.clear();
    return false;
  }
  std::vector<ConsumerEvent> dropped;  // destroyed outside the lock
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state_->queue.mutex);
    if (!state_->receiver_alive) {
      // Empties `events` and also marks the failure: three refused events leave `dropped` with
      // three, so the return below is false.
      dropped.swap(events);
    } else {
      state_->queue.append(events);
      woken = state_->queue.take_waiter();
    }
  }
  feed_detail::EventQueue::complete(std::move(woken));
  return dropped.empty();
}

bool AlertReceiver::try_receive_many(std::vector<ConsumerEvent>& out, std::size_t max) {
  if (!state_) return false;
  std::lock_guard lock(state_->queue.mutex);
  // Closure shows only on an empty queue. With two items left by a departed sender and `max` 1,
  // calls return true, true, then false.
  if (state_->queue.queued() == 0) return state_->sender_alive;
  state_->queue.take(out, max);
  return true;
}

namespace {

std::shared_ptr<AlertReturnLane> return_lane_of(
    const std::shared_ptr<feed_detail::AlertChannelState>& state) {
  if (!state) return nullptr;
  // The pointer aims at the member but counts as a hold on the whole state, so a lane may outlive
  // both ends. It doesn't keep the channel open, as closing goes by the flags.
  return {state, &state->returns};  // shares the channel's ownership
}

}  // namespace

std::shared_ptr<AlertReturnLane> AlertSender::return_lane() const {
  return return_lane_of(state_.shared());
}

std::shared_ptr<AlertReturnLane> AlertReceiver::return_lane() const {
  return return_lane_of(state_.shared());
}

}  // namespace orvane

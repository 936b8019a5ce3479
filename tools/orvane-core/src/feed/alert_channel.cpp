#include "feed/alert_channel.hpp"

#include "ready_queue.hpp"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

namespace feed_detail {

using EventQueue = tessaline_common::ReadyQueue<ConsumerEvent>;

struct AlertChannelState {
  EventQueue queue;  // its mutex guards everything here
  bool sender_alive = true;
  bool receiver_alive = true;
  tessaline_common::SparePool<RowHandle, MAX_SPARE_ROWS> spare_rows;
  tessaline_common::SparePool<EvaluatedAlertHandle, MAX_SPARE_ROWS> spare_alerts;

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

bool AlertSender::send_many(std::vector<ConsumerEvent>& events, std::vector<RowHandle>* spare_rows,
                            std::vector<EvaluatedAlertHandle>* spare_alerts) const {
  if (events.empty()) return true;
  if (!state_) {
    events.clear();
    return false;
  }
  std::vector<ConsumerEvent> dropped;  // destroyed outside the lock
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state_->queue.mutex);
    if (spare_rows != nullptr) state_->spare_rows.hand_to(*spare_rows);
    if (spare_alerts != nullptr) state_->spare_alerts.hand_to(*spare_alerts);
    if (!state_->receiver_alive) {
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
  if (state_->queue.queued() == 0) return state_->sender_alive;
  state_->queue.take(out, max);
  return true;
}

namespace {

// Whatever the pool does not keep is freed by the caller's vector, outside the lock.
template <class Handle>
void give_back_to(
    const std::shared_ptr<feed_detail::AlertChannelState>& state,
    tessaline_common::SparePool<Handle, MAX_SPARE_ROWS> feed_detail::AlertChannelState::*pool,
    std::vector<Handle>& given) {
  if (given.size() > MAX_SPARE_ROWS) given.resize(MAX_SPARE_ROWS);
  if (!given.empty() && state) {
    std::lock_guard lock(state->queue.mutex);
    ((*state).*pool).keep(given);
  }
  given.clear();
}

}  // namespace

void AlertReceiver::give_back(std::vector<RowHandle>& rows) {
  give_back_to(state_.shared(), &feed_detail::AlertChannelState::spare_rows, rows);
}

void AlertReceiver::give_back(std::vector<EvaluatedAlertHandle>& alerts) {
  give_back_to(state_.shared(), &feed_detail::AlertChannelState::spare_alerts, alerts);
}

}  // namespace orvane

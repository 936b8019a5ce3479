#include "feed/alert_channel.hpp"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

namespace feed_detail {

// Records handed back by the receiver for a sender to decode over: kept only once a sender has
// asked for them, at most MAX_SPARE_ROWS.
template <class Handle>
struct SparePool {
  std::vector<Handle> items;
  bool wanted = false;

  // Under the channel's lock: from now on records are kept; `out` takes what room allows of them
  // (a sender that runs out before its next batch would make new ones meanwhile).
  void hand_to(std::vector<Handle>& out) {
    wanted = true;
    move_into(out, items);
  }

  // Under the channel's lock: keeps what room allows of `given`, if a sender wants them.
  void keep(std::vector<Handle>& given) {
    if (wanted) move_into(items, given);
  }

  // Moves what room allows of `from` to the end of `to`; the rest stays in `from`.
  static void move_into(std::vector<Handle>& to, std::vector<Handle>& from) {
    if (to.empty() && from.size() <= MAX_SPARE_ROWS) {
      to.swap(from);  // the usual case: the whole vector changes hands
      return;
    }
    const std::size_t room = MAX_SPARE_ROWS - std::min(MAX_SPARE_ROWS, to.size());
    const auto moved = static_cast<std::ptrdiff_t>(std::min(from.size(), room));
    to.insert(to.end(), std::make_move_iterator(from.end() - moved),
              std::make_move_iterator(from.end()));
    from.erase(from.end() - moved, from.end());
  }
};

struct AlertChannelState {
  std::mutex mutex;
  // Items from `head` on are queued. A vector rather than a deque: whole batches then change hands
  // by swapping storage.
  std::vector<ConsumerEvent> queue;
  std::size_t head = 0;
  bool sender_alive = true;
  bool receiver_alive = true;
  SparePool<RowHandle> spare_rows;
  SparePool<EvaluatedAlertHandle> spare_alerts;
  tessaline_common::ReadyWaitPtr waiter;  // the receiver's wait, while it waits

  bool ready() const { return queued() > 0 || !sender_alive; }
  std::size_t queued() const { return queue.size() - head; }

  // Called once everything queued has been taken: the storage is kept for the next items.
  void reset_if_drained() {
    if (head == queue.size()) {
      queue.clear();
      head = 0;
    }
  }

  // Takes the receiver's wait, if there is one. The caller completes it (`complete_taken`) once
  // the mutex is released: completing may destroy the handler on the spot (an executor that is
  // shutting down does that), and with it a coroutine frame whose own ends need the mutex.
  tessaline_common::ReadyWaitPtr take_waiter() { return std::exchange(waiter, nullptr); }
};

void complete_taken(tessaline_common::ReadyWaitPtr wait, boost::system::error_code ec = {}) {
  if (wait) tessaline_common::complete_ready_wait(std::move(wait), ec);
}

void wait_alert_ready(const std::shared_ptr<AlertChannelState>& state,
                      tessaline_common::ReadyWaitPtr wait) {
  if (!state) {  // a moved-from receiver: nothing will ever come
    tessaline_common::complete_ready_wait(std::move(wait), {});
    return;
  }
  // The cancellation hook goes in before the wait is published, so that it is in place before
  // any other thread can complete the wait.
  tessaline_common::abort_on_cancel(
      wait, state, [](AlertChannelState& owner, const tessaline_common::ReadyWaitPtr& parked) {
        std::lock_guard lock(owner.mutex);
        if (owner.waiter != parked) return false;
        owner.waiter = nullptr;
        return true;
      });
  tessaline_common::ReadyWaitPtr replaced;
  tessaline_common::ReadyWaitPtr ready_now;
  {
    std::lock_guard lock(state->mutex);
    // One receiver, one wait at a time: a second wait replaces the first, which is aborted.
    replaced = state->take_waiter();
    if (state->ready()) {
      ready_now = std::move(wait);
    } else {
      state->waiter = std::move(wait);
    }
  }
  complete_taken(std::move(replaced), boost::asio::error::operation_aborted);
  complete_taken(std::move(ready_now));
}

}  // namespace feed_detail

AlertChannel AlertChannel::create() {
  auto state = std::make_shared<feed_detail::AlertChannelState>();
  return AlertChannel{AlertSender(state), AlertReceiver(state)};
}

AlertSender::AlertSender(std::shared_ptr<feed_detail::AlertChannelState> state)
    : state_(std::move(state)) {}

AlertSender& AlertSender::operator=(AlertSender&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

AlertSender::~AlertSender() {
  release();
}

void AlertSender::release() {
  if (!state_) return;
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    woken = state_->take_waiter();
  }
  state_.reset();
  feed_detail::complete_taken(std::move(woken));
}

bool AlertSender::send(ConsumerEvent event) const {
  if (!state_) return false;
  tessaline_common::ReadyWaitPtr woken;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(event));
    woken = state_->take_waiter();
  }
  feed_detail::complete_taken(std::move(woken));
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
    std::lock_guard lock(state_->mutex);
    if (spare_rows != nullptr) state_->spare_rows.hand_to(*spare_rows);
    if (spare_alerts != nullptr) state_->spare_alerts.hand_to(*spare_alerts);
    if (!state_->receiver_alive) {
      dropped.swap(events);
    } else if (state_->queued() == 0) {
      // The usual case: the batch becomes the queue, and the sender gets the drained storage.
      state_->queue.clear();
      state_->head = 0;
      state_->queue.swap(events);
    } else {
      state_->queue.insert(state_->queue.end(), std::make_move_iterator(events.begin()),
                           std::make_move_iterator(events.end()));
      events.clear();
    }
    if (dropped.empty()) woken = state_->take_waiter();
  }
  feed_detail::complete_taken(std::move(woken));
  return dropped.empty();
}

AlertReceiver::AlertReceiver(std::shared_ptr<feed_detail::AlertChannelState> state)
    : state_(std::move(state)) {}

AlertReceiver& AlertReceiver::operator=(AlertReceiver&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

AlertReceiver::~AlertReceiver() {
  release();
}

void AlertReceiver::release() {
  if (!state_) return;
  std::vector<ConsumerEvent> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->queue);
    state_->head = 0;
  }
  state_.reset();
}

bool AlertReceiver::try_receive_many(std::vector<ConsumerEvent>& out, std::size_t max) {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  const std::size_t queued = state_->queued();
  if (queued == 0) return state_->sender_alive;
  if (out.empty() && state_->head == 0 && queued <= max) {
    out.swap(state_->queue);  // the whole queue at once; the channel keeps `out`'s storage
    return true;
  }
  const std::size_t taken = std::min(max, queued);
  const auto first = state_->queue.begin() + static_cast<std::ptrdiff_t>(state_->head);
  out.insert(out.end(), std::make_move_iterator(first),
             std::make_move_iterator(first + static_cast<std::ptrdiff_t>(taken)));
  state_->head += taken;
  state_->reset_if_drained();
  return true;
}

namespace {

// Whatever the pool does not keep is freed by the caller's vector, outside the lock.
template <class Handle>
void give_back_to(const std::shared_ptr<feed_detail::AlertChannelState>& state,
                  feed_detail::SparePool<Handle> feed_detail::AlertChannelState::*pool,
                  std::vector<Handle>& given) {
  if (given.size() > MAX_SPARE_ROWS) given.resize(MAX_SPARE_ROWS);
  if (!given.empty() && state) {
    std::lock_guard lock(state->mutex);
    ((*state).*pool).keep(given);
  }
  given.clear();
}

}  // namespace

void AlertReceiver::give_back(std::vector<RowHandle>& rows) {
  give_back_to(state_, &feed_detail::AlertChannelState::spare_rows, rows);
}

void AlertReceiver::give_back(std::vector<EvaluatedAlertHandle>& alerts) {
  give_back_to(state_, &feed_detail::AlertChannelState::spare_alerts, alerts);
}

}  // namespace orvane

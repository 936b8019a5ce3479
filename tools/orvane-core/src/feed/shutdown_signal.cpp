#include "feed/shutdown_signal.hpp"

#include <boost/asio/as_tuple.hpp>

#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane {

namespace feed_detail {

struct ShutdownState {
  mutable std::mutex mutex;
  // Written under the mutex; read without it, since the read loops look at it before every read.
  std::atomic<bool> value = false;
  // Counts sends; written under the mutex, read without it where only "anything new?" is asked.
  std::atomic<std::uint64_t> version = 0;
  std::size_t senders = 1;
  std::size_t receivers = 1;
  // Holds waits only while a sender remains; a send or the last sender's release empties it.
  std::vector<tessaline_common::ReadyWaitPtr> waiters;

  // Takes every parked wait; the caller completes them once the mutex is released.
  std::vector<tessaline_common::ReadyWaitPtr> take_waiters() { return std::exchange(waiters, {}); }
};

// Completes waits taken from the state. Never called with the state's mutex held: completing a
// wait may destroy its handler on the spot (an executor that is shutting down does that), and
// with it a coroutine frame whose own receiver or sender then needs the mutex.
void complete_all(std::vector<tessaline_common::ReadyWaitPtr> woken) {
  for (auto& wait : woken) tessaline_common::complete_ready_wait(std::move(wait), {});
}

void wait_shutdown_change(const std::shared_ptr<ShutdownState>& state, std::uint64_t seen,
                          tessaline_common::ReadyWaitPtr wait) {
  if (!state) {  // a moved-from receiver has no senders
    tessaline_common::complete_ready_wait(std::move(wait), {});
    return;
  }
  tessaline_common::abort_on_cancel(
      wait, state, [](ShutdownState& owner, const tessaline_common::ReadyWaitPtr& parked) {
        std::lock_guard lock(owner.mutex);
        auto found = std::find(owner.waiters.begin(), owner.waiters.end(), parked);
        if (found == owner.waiters.end()) return false;
        owner.waiters.erase(found);
        return true;
      });
  {
    std::lock_guard lock(state->mutex);
    if (state->version.load(std::memory_order_relaxed) == seen && state->senders > 0) {
      state->waiters.push_back(std::move(wait));
      return;
    }
  }
  tessaline_common::complete_ready_wait(std::move(wait), {});
}

void ShutdownSenderEnd::join(ShutdownState& state) {
  std::lock_guard lock(state.mutex);
  ++state.senders;
}

void ShutdownSenderEnd::leave(std::shared_ptr<ShutdownState> state) {
  std::vector<tessaline_common::ReadyWaitPtr> woken;
  {
    std::lock_guard lock(state->mutex);
    if (--state->senders == 0) woken = state->take_waiters();
  }
  state.reset();
  complete_all(std::move(woken));
}

void ShutdownReceiverEnd::join(ShutdownState& state) {
  std::lock_guard lock(state.mutex);
  ++state.receivers;
}

void ShutdownReceiverEnd::leave(std::shared_ptr<ShutdownState> state) {
  {
    std::lock_guard lock(state->mutex);
    --state->receivers;
  }
  state.reset();
}

}  // namespace feed_detail

ShutdownSignal ShutdownSignal::create(bool initial) {
  auto state = std::make_shared<feed_detail::ShutdownState>();
  state->value.store(initial, std::memory_order_relaxed);
  // The receiver starts level with version 0, so an initial true is not reported as a change; it
  // shows only through value().
  return ShutdownSignal{ShutdownSender(state), ShutdownReceiver(state, 0)};
}

bool ShutdownSender::send(bool value) const {
  if (!state_) return false;
  std::vector<tessaline_common::ReadyWaitPtr> woken;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receivers == 0) return false;
    state_->value.store(value, std::memory_order_release);
    state_->version.fetch_add(1, std::memory_order_release);
    woken = state_->take_waiters();
  }
  feed_detail::complete_all(std::move(woken));
  return true;
}

bool ShutdownReceiver::value() const {
  // Does not mark the change as seen; has_changed() stays true until take_change() runs.
  return state_ && state_->value.load(std::memory_order_acquire);
}

bool ShutdownReceiver::has_changed() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->version.load(std::memory_order_relaxed) != seen_;
}

bool ShutdownReceiver::has_senders() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->senders > 0;
}

bool ShutdownReceiver::take_change() {
  // The read loops ask before every message, nearly always to hear that nothing was sent.
  if (!state_ || state_->version.load(std::memory_order_acquire) == seen_) return false;
  std::lock_guard lock(state_->mutex);
  seen_ = state_->version.load(std::memory_order_relaxed);
  return true;
}

boost::asio::awaitable<Ended> ShutdownReceiver::changed() {
  auto [ec] = co_await async_wait_change(boost::asio::as_tuple(boost::asio::use_awaitable));
  if (ec) co_return Ended::cancelled;
  co_return take_change() ? Ended::done : Ended::lost;
}

}  // namespace orvane

#pragma once

#include "ready/ready_wait.hpp"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tessaline_common {

// The hand-over between the producing side of a stream and its one consumer: one mutex, the
// queued items and the consumer's one ready wait. The items are a vector from `head_` on rather
// than a deque, so that a whole batch changes hands by swapping storage. What an owner keeps
// beside the queue (its flags) is guarded by the same `mutex`. Every member but
// `park` and `complete` expects the caller to hold it.
template <class Item>
class ReadyQueue {
 public:
  std::mutex mutex;

  std::size_t queued() const { return items_.size() - head_; }

  void push(Item item) { items_.push_back(std::move(item)); }

  // Appends the batch, in order, leaving it empty. Into a drained queue the batch itself goes and
  // the caller gets the drained storage; otherwise the taken items at the front go first once
  // they are as many as the rest, so a consumer that takes part of the queue lets none pile up.
  void append(std::vector<Item>& batch) {
    if (queued() == 0) {
      items_.clear();
      head_ = 0;
      items_.swap(batch);
      return;
    }
    if (head_ > 0 && head_ >= items_.size() / 2) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    items_.insert(items_.end(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.end()));
    batch.clear();
  }

  // Moves up to `max` of the oldest items, in order, to the end of `out`; the whole queue at once
  // (its storage for `out`'s) when it fits into an empty `out`. Returns how many.
  std::size_t take(std::vector<Item>& out, std::size_t max) {
    const std::size_t taken = std::min(max, queued());
    if (taken == 0) return 0;
    if (out.empty() && head_ == 0 && taken == items_.size()) {
      out.swap(items_);
      return taken;
    }
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(head_);
    out.insert(out.end(), std::make_move_iterator(first),
               std::make_move_iterator(first + static_cast<std::ptrdiff_t>(taken)));
    head_ += taken;
    reset_if_drained();
    return taken;
  }

  std::optional<Item> take_one() {
    if (queued() == 0) return std::nullopt;
    std::optional<Item> item(std::move(items_[head_++]));
    reset_if_drained();
    return item;
  }

  // Empties the queue into `out`, for the caller to destroy with the mutex released.
  void drop_all(std::vector<Item>& out) {
    out.swap(items_);
    items_.clear();
    head_ = 0;
  }

  // Takes the parked wait out, if there is one, for `complete` once the mutex is released.
  ReadyWaitPtr take_waiter() { return std::exchange(waiter_, nullptr); }

  // Completes a wait taken out, if any. Call it with the mutex released: completing may destroy
  // the handler on the spot (an executor that is shutting down does that), and with it a
  // coroutine frame whose own ends need the mutex.
  static void complete(ReadyWaitPtr wait, boost::system::error_code ec = {}) {
    if (wait) complete_ready_wait(std::move(wait), ec);
  }

  // Locks the mutex and parks `wait` until the producing side takes it out, or completes it at
  // once when `ready_now()` (called under the lock) says so. One wait at a time: a wait parked
  // before is completed with operation_aborted. `owner` holds the queue as `member`; a cancelled
  // wait is taken out while it lives.
  template <class Owner, class ReadyNow>
  static void park(const std::shared_ptr<Owner>& owner, ReadyQueue Owner::*member,
                   ReadyWaitPtr wait, ReadyNow ready_now) {
    // The hook goes in before the wait is published, so that it is in place before any other
    // thread can complete the wait.
    abort_on_cancel(wait, owner, [member](Owner& holder, const ReadyWaitPtr& parked) {
      ReadyQueue& queue = holder.*member;
      std::lock_guard lock(queue.mutex);
      if (queue.waiter_ != parked) return false;
      queue.waiter_ = nullptr;
      return true;
    });
    ReadyQueue& queue = (*owner).*member;
    ReadyWaitPtr replaced;
    ReadyWaitPtr ready;
    {
      std::lock_guard lock(queue.mutex);
      replaced = queue.take_waiter();
      if (ready_now()) {
        ready = std::move(wait);
      } else {
        queue.waiter_ = std::move(wait);
      }
    }
    complete(std::move(replaced), boost::asio::error::operation_aborted);
    complete(std::move(ready));
  }

 private:
  void reset_if_drained() {
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    }
  }

  std::vector<Item> items_;
  std::size_t head_ = 0;
  ReadyWaitPtr waiter_;
};

}  // namespace tessaline_common

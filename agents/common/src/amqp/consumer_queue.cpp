#include "amqp/consumer_queue.hpp"

#include <boost/asio/error.hpp>

namespace tessaline_common::amqp {

void ConsumerQueue::wake(std::unique_lock<std::mutex>& lock) {
  ReadyWaitPtr waiter = std::move(waiter_);
  waiter_.reset();
  lock.unlock();
  if (waiter) complete_ready_wait(std::move(waiter), {});
}

void ConsumerQueue::push(std::vector<Delivery>& batch, std::vector<Delivery>* spares) {
  std::unique_lock lock(mutex_);
  if (spares != nullptr) {
    for (auto& spent : spent_) spares->push_back(std::move(spent));
    spent_.clear();
  }
  if (ended_) {
    batch.clear();
    return;
  }
  if (head_ == deliveries_.size()) {
    deliveries_.clear();
    head_ = 0;
  } else if (head_ > 0 && head_ >= deliveries_.size() / 2) {
    // Taken entries at the front go before they outnumber the ready ones.
    deliveries_.erase(deliveries_.begin(),
                      deliveries_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  for (auto& delivery : batch) deliveries_.push_back(std::move(delivery));
  batch.clear();
  wake(lock);
}

void ConsumerQueue::fail(std::string text) {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  failure_ = std::move(text);
  ended_ = true;
  wake(lock);
}

void ConsumerQueue::end() {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  ended_ = true;
  wake(lock);
}

std::optional<ConsumerItem> ConsumerQueue::try_next() {
  std::lock_guard lock(mutex_);
  if (head_ < deliveries_.size()) return ConsumerItem(std::move(deliveries_[head_++]));
  if (failure_) {
    ConsumerItem item(ConsumerFailed{std::move(*failure_)});
    failure_.reset();
    end_taken_ = true;  // the failure stands for the end
    return item;
  }
  if (ended_) {
    end_taken_ = true;
    return ConsumerItem(ConsumerEnded{});
  }
  return std::nullopt;
}

std::size_t ConsumerQueue::take_deliveries(std::vector<Delivery>& out, std::size_t max) {
  std::lock_guard lock(mutex_);
  std::size_t taken = 0;
  while (taken < max && head_ < deliveries_.size()) {
    out.push_back(std::move(deliveries_[head_++]));
    ++taken;
  }
  return taken;
}

void ConsumerQueue::recycle(std::vector<Delivery>& spent) {
  {
    std::lock_guard lock(mutex_);
    for (auto& delivery : spent) {
      if (spent_.size() >= MAX_SPARES) break;
      delivery.acknowledger.reset();  // not kept alive by a spare
      spent_.push_back(std::move(delivery));
    }
  }
  spent.clear();
}

void ConsumerQueue::park(ReadyWaitPtr wait) {
  // The hook goes in before the wait is published, so that it is in place before the owner
  // thread can complete the wait.
  abort_on_cancel(wait, shared_from_this(), [](ConsumerQueue& queue, const ReadyWaitPtr& parked) {
    std::lock_guard lock(queue.mutex_);
    if (queue.waiter_ != parked) return false;
    queue.waiter_.reset();
    return true;
  });
  std::unique_lock lock(mutex_);
  // An ended stream keeps answering: a caller that waits again is told at once.
  if (ready_locked() || ended_ || interrupted_) {
    interrupted_ = false;
    lock.unlock();
    complete_ready_wait(std::move(wait), {});
    return;
  }
  waiter_ = std::move(wait);
}

void ConsumerQueue::interrupt() {
  std::unique_lock lock(mutex_);
  if (!waiter_) {
    interrupted_ = true;
    return;
  }
  wake(lock);
}

}  // namespace tessaline_common::amqp

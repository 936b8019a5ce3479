/*
 * Passes deliveries from the connection's owner to one consumer, with a single mutex guarding the
 * items, the end state and the interrupt flag. push, fail, end and interrupt take the parked wait
 * under that mutex but complete it after unlocking, so whoever wakes can lock the queue at once.
 * The first fail or end is final: later ones are ignored and later batches dropped.
 */
#include "amqp/consumer_queue.hpp"

namespace tessaline_common::amqp {

void ConsumerQueue::push(std::vector<Delivery>& batch) {
  ReadyWaitPtr woken;
  {
    std::lock_guard lock(queue_.mutex);
    if (ended_) {
      batch.clear();
      return;
    }
    queue_.append(batch);
    woken = queue_.take_waiter();
  }
  Queue::complete(std::move(woken));
}

void ConsumerQueue::fail(CommonError error) {
  ReadyWaitPtr woken;
  {
    std::lock_guard lock(queue_.mutex);
    if (ended_) return;
    failure_ = std::move(error);
    ended_ = true;
    woken = queue_.take_waiter();
  }
  Queue::complete(std::move(woken));
}

void ConsumerQueue::end() {
  ReadyWaitPtr woken;
  {
    std::lock_guard lock(queue_.mutex);
    if (ended_) return;
    ended_ = true;
    woken = queue_.take_waiter();
  }
  Queue::complete(std::move(woken));
}

// Queued deliveries come before the end. With two queued when fail() is called, successive calls
// return both deliveries, then ConsumerFailed, then ConsumerEnded each time.
std::optional<ConsumerItem> ConsumerQueue::try_next() {
  std::lock_guard lock(queue_.mutex);
  if (auto delivery = queue_.take_one()) return ConsumerItem(std::move(*delivery));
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
  std::lock_guard lock(queue_.mutex);
  return queue_.take(out, max);
}

void ConsumerQueue::recycle(std::vector<Delivery>& spent) {
  for (auto& delivery : spent) delivery.acknowledger.reset();  // not kept alive by a spare
  returns_.give_back(spent);
}

void ConsumerQueue::park(ReadyWaitPtr wait) {
  Queue::park(shared_from_this(), &ConsumerQueue::queue_, std::move(wait), [this] {
    // An ended stream keeps answering: a caller that waits again is told at once.
    if (!ready_locked() && !ended_ && !interrupted_) return false;
    interrupted_ = false;
    return true;
  });
}

void ConsumerQueue::interrupt() {
  ReadyWaitPtr woken;
  {
    std::lock_guard lock(queue_.mutex);
    woken = queue_.take_waiter();
    // Interrupts with no wait parked do not add up: three of them complete just the next wait.
    if (!woken) interrupted_ = true;
  }
  Queue::complete(std::move(woken));
}

}  // namespace tessaline_common::amqp

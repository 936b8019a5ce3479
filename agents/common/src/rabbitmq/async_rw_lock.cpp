/*
 * Suspends coroutines until they may share or own the lock. A request first tries for a grant
 * under the mutex; failing that, it queues a callback, and release() later grants from the front
 * of the queue. Whoever gives the grant records it in readers_ or writer_ before the waiter runs,
 * so a resumed coroutine already holds the lock and its guard only has to give it back.
 */
#include "rabbitmq/async_rw_lock.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <vector>

namespace tessaline_common {

namespace asio = boost::asio;

asio::awaitable<AsyncRwLock::ReadGuard> AsyncRwLock::read() {
  co_await acquire(false);
  co_return ReadGuard(*this);
}

asio::awaitable<AsyncRwLock::WriteGuard> AsyncRwLock::write() {
  co_await acquire(true);
  co_return WriteGuard(*this);
}

// The queue must be empty even for a reader that could share the lock: with one reader active and
// a writer waiting, a new reader gets false and lines up behind the writer.
bool AsyncRwLock::try_grant_locked(bool exclusive) {
  const bool free = exclusive ? (!writer_ && readers_ == 0) : !writer_;
  if (!free || !waiters_.empty()) return false;
  if (exclusive) {
    writer_ = true;
  } else {
    ++readers_;
  }
  return true;
}

asio::awaitable<void> AsyncRwLock::acquire(bool exclusive) {
  {
    std::lock_guard lock(mutex_);
    if (try_grant_locked(exclusive)) co_return;
  }
  // Named rather than written inside the co_await: g++ 12 mishandles lambda temporaries there.
  auto wait = [this, exclusive](auto handler) {
    // Keeps the handler's executor from running out of work while the waiter is queued.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    // std::function needs a copyable callable, and the completion handler can only be moved, so it
    // is shared.
    auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
    auto resume = [waiting, work]() mutable {
      // Posted, not called, so the waiter's code does not run inside the release() that granted
      // it.
      asio::post(work.get_executor(), [waiting] { (*waiting)(); });
      work.reset();
    };
    std::unique_lock lock(mutex_);
    // Granted in between: release() found nobody waiting.
    if (try_grant_locked(exclusive)) {
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(Waiter{exclusive, std::move(resume)});
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(wait, asio::use_awaitable);
}

void AsyncRwLock::release(bool exclusive) {
  // Callbacks are gathered under the mutex and run after it is dropped. With reader, reader,
  // writer, reader queued, a departing writer grants the first two, and readers_ = 2 then stops
  // the loop at the writer.
  std::vector<std::function<void()>> granted;
  {
    std::lock_guard lock(mutex_);
    if (exclusive) {
      writer_ = false;
    } else {
      --readers_;
    }
    // Grant from the front: one writer when the lock is free, or every reader up to the next
    // writer.
    while (!waiters_.empty()) {
      Waiter& next = waiters_.front();
      if (next.exclusive) {
        if (writer_ || readers_ > 0) break;
        writer_ = true;
      } else {
        if (writer_) break;
        ++readers_;
      }
      granted.push_back(std::move(next.resume));
      waiters_.pop_front();
    }
  }
  for (auto& resume : granted) resume();
}

}  // namespace tessaline_common

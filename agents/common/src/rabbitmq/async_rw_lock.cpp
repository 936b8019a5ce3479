#include "rabbitmq/async_rw_lock.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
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

asio::awaitable<void> AsyncRwLock::acquire(bool exclusive) {
  {
    std::lock_guard lock(mutex_);
    const bool free = exclusive ? (!writer_ && readers_ == 0) : !writer_;
    if (free && waiters_.empty()) {
      if (exclusive) {
        writer_ = true;
      } else {
        ++readers_;
      }
      co_return;
    }
  }
  auto executor = co_await asio::this_coro::executor;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this, exclusive, executor](auto handler) {
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        auto work = asio::make_work_guard(executor);
        std::unique_lock lock(mutex_);
        // Granted in between: release() found nobody waiting.
        const bool free = exclusive ? (!writer_ && readers_ == 0) : !writer_;
        if (free && waiters_.empty()) {
          if (exclusive) {
            writer_ = true;
          } else {
            ++readers_;
          }
          lock.unlock();
          asio::post(executor, [waiting] { (*waiting)(); });
          return;
        }
        waiters_.push_back(Waiter{exclusive, [waiting, work]() mutable {
                                    asio::post(work.get_executor(), [waiting] { (*waiting)(); });
                                    work.reset();
                                  }});
      },
      asio::use_awaitable);
}

void AsyncRwLock::release(bool exclusive) {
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

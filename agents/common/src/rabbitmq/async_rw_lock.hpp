#pragma once

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace tessaline_common {

// A reader-writer lock for coroutines: a waiting caller suspends its task, not its thread.
// Requests are granted in arrival order (a waiting writer holds back later readers), so a
// writer is not starved by a stream of readers.
class AsyncRwLock {
 public:
  class ReadGuard;
  class WriteGuard;

  AsyncRwLock() = default;
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  boost::asio::awaitable<ReadGuard> read();
  boost::asio::awaitable<WriteGuard> write();

 private:
  struct Waiter {
    bool exclusive;
    std::function<void()> resume;  // posts the waiter's continuation to its executor
  };

  // Takes the lock at once when it is free and nobody waits; under mutex_.
  bool try_grant_locked(bool exclusive);
  boost::asio::awaitable<void> acquire(bool exclusive);
  void release(bool exclusive);

  std::mutex mutex_;
  int readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiters_;
};

// Holds the lock until it goes. Move-only.
class AsyncRwLock::ReadGuard {
 public:
  explicit ReadGuard(AsyncRwLock& lock) : lock_(&lock) {}
  ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  ReadGuard& operator=(ReadGuard&&) = delete;
  ~ReadGuard() { unlock(); }
  void unlock() {
    if (lock_ != nullptr) std::exchange(lock_, nullptr)->release(false);
  }

 private:
  AsyncRwLock* lock_;
};

class AsyncRwLock::WriteGuard {
 public:
  explicit WriteGuard(AsyncRwLock& lock) : lock_(&lock) {}
  WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
  WriteGuard& operator=(WriteGuard&&) = delete;
  ~WriteGuard() { unlock(); }
  void unlock() {
    if (lock_ != nullptr) std::exchange(lock_, nullptr)->release(true);
  }

 private:
  AsyncRwLock* lock_;
};

}  // namespace tessaline_common

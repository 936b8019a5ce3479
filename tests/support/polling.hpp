#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::test {

// Polls `done` every `interval` until it holds; false when it still does not after `timeout`.
// A costly look (a tmux capture, a broker query) takes a longer interval.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10),
                       std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// Seconds since `start`, for the times the reliability cases record.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace orvane::test

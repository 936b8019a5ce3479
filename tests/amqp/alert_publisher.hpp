#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaline_common {
class RabbitMQPool;
}

namespace orvane::test {

// Publishes to the alerts exchange straight to the broker, on a connection of its own.
class AlertPublisher {
 public:
  AlertPublisher();  // throws when the broker cannot be reached

  // Publishes the bodies in order on one channel; how many the broker took (all of them unless
  // a publish failed, which ends the run).
  std::size_t publish(const std::vector<std::string>& bodies);

 private:
  std::shared_ptr<tessaline_common::RabbitMQPool> pool_;
};

// Publishes one generated alert every `period` from a thread of its own until stopped, so that
// a test sees when alerts flow again after a fault. A publish that fails (the broker or the
// exchange away) is dropped and not counted; the next one tries again.
class PacedPublisher {
 public:
  PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed);
  PacedPublisher(const PacedPublisher&) = delete;
  PacedPublisher& operator=(const PacedPublisher&) = delete;
  ~PacedPublisher();

  std::uint64_t published() const { return published_.load(); }
  // Stops publishing; the number published.
  std::uint64_t stop();

 private:
  std::chrono::milliseconds period_;
  std::uint64_t seed_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> published_{0};
  std::thread thread_;
};

}  // namespace orvane::test

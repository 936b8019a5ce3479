#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A bound on what waits in a queue: publishing pauses while `queue` holds more than `most`
// messages, so that its consumer keeps up and nothing outlives the queue's message TTL.
struct Backlog {
  std::string queue;
  std::uint32_t most = 0;
};

// Publishes to the alerts exchange straight to the broker through broker_client.py, an AMQP
// client of its own that keeps its connection's heartbeats going however long it publishes.
class AlertPublisher {
 public:
  // Publishes the bodies in order, as fast as the broker (and the backlog bound, when given)
  // allows; how many the broker took (all of them unless the client failed).
  std::size_t publish(const std::vector<std::string>& bodies,
                      const std::optional<Backlog>& backlog = std::nullopt);
  // Why the last publish run stopped short; empty when it did not.
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

// Publishes one generated alert every `period` from a thread of its own until stopped, so that
// a test sees when alerts flow again after a fault. Each publish counts once the broker has
// confirmed it; one that fails or is not confirmed (the broker or the exchange away) is dropped
// and not counted, and the next one tries again.
class PacedPublisher {
 public:
  PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed);
  // The same through the broker (or cluster node) at `url`.
  PacedPublisher(std::chrono::milliseconds period, std::uint64_t seed, std::string url);
  PacedPublisher(const PacedPublisher&) = delete;
  PacedPublisher& operator=(const PacedPublisher&) = delete;
  ~PacedPublisher();

  std::uint64_t published() const { return published_.load(); }
  // The "timestamp" of every alert the broker confirmed, in order (each alert has its own).
  std::vector<std::string> confirmed_stamps() const;
  // Stops publishing; the number published.
  std::uint64_t stop();

 private:
  std::chrono::milliseconds period_;
  std::uint64_t seed_;
  std::string url_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> published_{0};
  mutable std::mutex stamps_mutex_;
  std::vector<std::string> stamps_;
  std::thread thread_;
};

}  // namespace orvane::test

#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// The first process called `name` among the descendants of `root` (a tmux pane's shell, say), or
// -1 when there is none.
pid_t descendant_named(pid_t root, const std::string& name);
// Waits up to `timeout` for such a process to appear.
pid_t wait_for_descendant(pid_t root, const std::string& name, std::chrono::milliseconds timeout);

// What a MemoryWatch saw over a run in which the program's list fills early (a burst far longer
// than the list): the level once the first quarter of the run had passed, the level at the end,
// the highest sample. Growth from `settled` to `end` is memory spent per alert.
struct MemoryLevels {
  long settled_kib = 0;
  long end_kib = 0;
  long peak_kib = 0;

  long growth_kib() const { return end_kib - settled_kib; }
  // "memory 14.8 MiB after the first quarter, 14.8 MiB at the end (peak 14.9 MiB)"
  std::string describe() const;
};

// Samples a process's resident memory every 100 ms on a thread of its own, from construction
// until `stop`.
class MemoryWatch {
 public:
  explicit MemoryWatch(pid_t pid);
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;
  ~MemoryWatch();

  // Stops sampling and takes a last sample. nullopt when the process ended while watched or the
  // run was too short to see (fewer than four samples).
  std::optional<MemoryLevels> stop();

 private:
  struct Sample {
    std::chrono::steady_clock::time_point at;
    long kib = 0;
  };
  void sample_until_stopped();

  pid_t pid_;
  std::mutex mutex_;
  std::vector<Sample> samples_;
  bool gone_ = false;
  std::atomic<bool> stopping_{false};
  std::thread sampler_;
};

}  // namespace orvane::test

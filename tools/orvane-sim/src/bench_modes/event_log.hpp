#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::sim {

// A file of timed events for a benchmark harness to read: one line per event, tab-separated,
// "<event>\t<client>\t<CLOCK_MONOTONIC nanoseconds>\t<detail>", flushed as it is written so the
// harness can read it while the server runs.
class EventLog {
 public:
  // Opens (truncates) `path`; nothing when it cannot be opened.
  static std::unique_ptr<EventLog> open(const std::string& path);

  // The current CLOCK_MONOTONIC time in nanoseconds, the clock the harness reads too.
  static std::int64_t now_ns();

  void record(std::string_view event, std::uint64_t client, std::int64_t at_ns,
              std::string_view detail = {});

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit EventLog(std::FILE* file) : file_(file) {}
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace orvane::sim

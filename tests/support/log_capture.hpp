#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// One line logged in this process: its level, message and the name of the logger it went
// through (empty for the default logger).
struct LogLine {
  spdlog::level::level_enum level;
  std::string message;
  std::string logger = {};
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Installs a default logger that records every line (all levels) while it lives. Make it before
// any feed starts and keep it until the feed is gone: spdlog's default logger must not be
// replaced while other threads log through it.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  std::vector<LogLine> lines() const;
  // How many lines have exactly this level and message.
  std::size_t count(spdlog::level::level_enum level, std::string_view message) const;
  std::size_t count(const LogLine& line) const { return count(line.level, line.message); }
  // Every line, one per line of text, for failure output.
  std::string dump() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace orvane::test

#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::test {

struct LogLine {
  spdlog::level::level_enum level;
  std::string logger;
  std::string message;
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
  int count(spdlog::level::level_enum level, const std::string& message) const;
  // Every message, one per line, for failure output.
  std::string dump() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace orvane::test

/*
 * Puts a logger that stores its lines in memory in place of spdlog's default one, and restores the
 * former logger on destruction. Captures that overlap must therefore end in the reverse order of
 * their creation. Readers get copies of the lines, so logging may go on meanwhile.
 */
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::test {

struct LogLine {
  spdlog::level::level_enum level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Records every line of the default logger (all levels) while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  std::vector<LogLine> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

  std::size_t count(const LogLine& line) const {
    const auto all = lines();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    // base_sink's own mutex is protected and out of reach for LogCapture::lines(), so the vector
    // has a lock of its own.
    mutable std::mutex lines_mutex;
    std::vector<LogLine> lines;

    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The payload is only a view that ends with the call, hence the copy. It is the bare
      // message, without the formatter's time or level.
      lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace orvane::test

/*
 * Records what this process logs through spdlog's default logger. The constructor swaps in a
 * logger with a recording sink and the destructor puts the previous one back; queries work on a
 * copy of the recorded lines.
 */
#include "log_capture.hpp"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace orvane::test {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogLine> lines() {
    // base_sink holds this mutex while it calls sink_it_, so the copy never meets a half-made
    // append.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Copied into strings because the message only views text that may not outlast the call.
    lines_.push_back(LogLine{msg.level, std::string(msg.payload.begin(), msg.payload.end()),
                             std::string(msg.logger_name.begin(), msg.logger_name.end())});
  }
  void flush_() override {}

 private:
  std::vector<LogLine> lines_;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
  auto logger = std::make_shared<spdlog::logger>("", sink_);
  // A new logger starts at info and would drop trace and debug lines.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() {
  spdlog::set_default_logger(previous_);
}

std::vector<LogLine> LogCapture::lines() const {
  return sink_->lines();
}

std::size_t LogCapture::count(spdlog::level::level_enum level, std::string_view message) const {
  std::size_t n = 0;
  for (const auto& line : lines()) n += line.level == level && line.message == message ? 1 : 0;
  return n;
}

std::string LogCapture::dump() const {
  std::string out;
  for (const auto& line : lines()) {
    out += std::string(spdlog::level::to_string_view(line.level).data()) + " [" + line.logger +
           "] " + line.message + "\n";
  }
  return out;
}

}  // namespace orvane::test

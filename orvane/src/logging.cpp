#include "logging.hpp"

#include "util/outside_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace orvane {
namespace {

// Appends each formatted line to a descriptor with one write, so lines from several threads
// (and several processes) never interleave.
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit AppendFileSink(int fd) : fd_(fd) {}
  AppendFileSink(const AppendFileSink&) = delete;
  AppendFileSink& operator=(const AppendFileSink&) = delete;
  ~AppendFileSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      const ssize_t written = ::write(fd_, data, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        return;  // A log line that cannot be written is dropped; the program goes on.
      }
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  void flush_() override {}

 private:
  int fd_;
};

bool colour_enabled() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

// The level right-aligned to five characters ("  INFO" style), coloured unless NO_COLOR is set.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  explicit LevelFlag(bool colour) : colour_(colour) {}

  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view name;
    std::string_view colour;
    switch (msg.level) {
      case spdlog::level::trace:
        name = "TRACE", colour = "\x1b[35m";
        break;
      case spdlog::level::debug:
        name = "DEBUG", colour = "\x1b[34m";
        break;
      case spdlog::level::info:
        name = " INFO", colour = "\x1b[32m";
        break;
      case spdlog::level::warn:
        name = " WARN", colour = "\x1b[33m";
        break;
      default:
        name = "ERROR", colour = "\x1b[31m";
        break;
    }
    if (colour_) dest.append(colour.data(), colour.data() + colour.size());
    dest.append(name.data(), name.data() + name.size());
    if (colour_) {
      constexpr std::string_view reset = "\x1b[0m";
      dest.append(reset.data(), reset.data() + reset.size());
    }
  }

  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>(colour_);
  }

 private:
  bool colour_;
};

// The event's message. Messages quote the wire (an undecodable message, a close reason, a broker's
// reply, a status line), and a control byte in the file would act on whatever terminal shows it
// later: those are written as visible escapes, in every message, so no call site can forget.
class LoggableMessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view message(msg.payload.data(), msg.payload.size());
    if (outside_text::is_loggable(message)) {
      dest.append(message.data(), message.data() + message.size());
      return;
    }
    const std::string escaped = outside_text::loggable(message);
    dest.append(escaped.data(), escaped.data() + escaped.size());
  }

  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LoggableMessageFlag>();
  }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  const bool colour = colour_enabled();
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelFlag>('*', colour);
  formatter->add_flag<LoggableMessageFlag>('~');
  formatter->set_pattern(colour ? "\x1b[2m%Y-%m-%dT%H:%M:%S.%fZ\x1b[0m %* %~"
                                : "%Y-%m-%dT%H:%M:%S.%fZ %* %~");
  return formatter;
}

}  // namespace

int open_log_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool setup_logging(const std::string& path) {
  const int fd = open_log_file(path);
  std::shared_ptr<spdlog::logger> logger;
  if (fd >= 0) {
    auto sink = std::make_shared<AppendFileSink>(fd);
    sink->set_formatter(make_formatter());
    logger = std::make_shared<spdlog::logger>("orvane", std::move(sink));
    logger->set_level(spdlog::level::info);
  } else {
    logger = std::make_shared<spdlog::logger>("orvane");  // no sinks
    logger->set_level(spdlog::level::off);
  }
  spdlog::set_default_logger(std::move(logger));
  return fd >= 0;
}

}  // namespace orvane

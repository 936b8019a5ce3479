#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// One line of orvane's log file, written without colour: its level and its message.
struct OrvaneLogLine {
  std::string level;  // "INFO", "WARN", "ERROR", ...
  std::string text;
};

// The lines that orvane appends to its log file from the moment this object is made. The file is
// shared by every orvane on the machine, so the suites that read it run one at a time and look
// only at the lines of the feed they drive.
class OrvaneLog {
 public:
  explicit OrvaneLog(std::string path = "/tmp/orvane.log");

  std::vector<OrvaneLogLine> lines() const;
  std::size_t count(std::string_view level, std::string_view text) const;
  // The lines of a level whose message starts with `prefix`.
  std::vector<std::string> starting(std::string_view level, std::string_view prefix) const;
  bool wait_for(std::string_view level, std::string_view text,
                std::chrono::milliseconds timeout) const;
  bool wait_starting(std::string_view level, std::string_view prefix,
                     std::chrono::milliseconds timeout) const;
  // Everything appended, for failure messages.
  std::string text() const;

 private:
  std::string path_;
  std::size_t start_ = 0;
};

}  // namespace orvane::test

#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// One line of orvane's log file, written without colour: its level ("INFO", "WARN", "ERROR",
// ...) and its message.
struct OrvaneLogLine {
  std::string level;
  std::string message;
};

// The lines that orvane appends to its log file from the moment this object is made (the program
// logs there whatever its folder; the lines of earlier runs are left out). /tmp/orvane.log is
// shared by every orvane on the machine, so a test that must know whose lines it reads runs the
// program with a log of its own (private_log.hpp) and reads that (whole). Run the program with
// NO_COLOR set, so that levels come without colour codes.
class OrvaneLog {
 public:
  explicit OrvaneLog(std::string path = "/tmp/orvane.log");
  // Every line of a log that one run alone writes (private_log.hpp), from the first: the run may
  // have written some before this object is made.
  static OrvaneLog whole(std::string path);

  std::vector<OrvaneLogLine> lines() const;
  // Lines with exactly this level and message.
  std::size_t count(std::string_view level, std::string_view message) const;
  // The messages of a level that start with `prefix`.
  std::vector<std::string> starting(std::string_view level, std::string_view prefix) const;
  // Polls until a line with this level and message is there; false on time-out.
  bool wait_for(std::string_view level, std::string_view message,
                std::chrono::milliseconds timeout) const;
  // Polls until a line of this level starts with `prefix`; false on time-out.
  bool wait_starting(std::string_view level, std::string_view prefix,
                     std::chrono::milliseconds timeout) const;
  // True when these messages appear in this order (other lines may come between them).
  bool in_order(const std::vector<std::string>& messages) const;
  // Everything appended, as it stands in the file.
  std::string text() const;
  // Every line, for failure output; very long logs are cut to their first lines.
  std::string dump() const;

 private:
  std::string path_;
  std::size_t start_ = 0;
};

}  // namespace orvane::test

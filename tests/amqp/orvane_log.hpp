#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// One line of the program's log: its level ("INFO", "WARN", "ERROR", ...) and message.
struct OrvaneLogLine {
  std::string level;
  std::string message;
};

// What orvane appends to its log file (/tmp/orvane.log) from the moment this object is made.
// The program logs there whatever its folder; the lines of earlier runs are left out. Run the
// program with NO_COLOR set, so that levels come without colour codes.
class OrvaneLog {
 public:
  OrvaneLog();

  std::vector<OrvaneLogLine> lines() const;
  // Lines with exactly this level and message.
  int count(std::string_view level, std::string_view message) const;
  // Lines with this level whose message starts with `prefix`.
  int count_prefix(std::string_view level, std::string_view prefix) const;
  // Polls until a line with this level and message is there; false on time-out.
  bool wait_for(std::string_view level, std::string_view message,
                std::chrono::milliseconds timeout) const;
  // True when these messages appear in this order (other lines may come between them).
  bool in_order(const std::vector<std::string>& messages) const;
  // Every line, for failure output; very long logs are cut to their first lines.
  std::string dump() const;

 private:
  std::uint64_t start_ = 0;
};

}  // namespace orvane::test

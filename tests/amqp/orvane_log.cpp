/*
 * Reads back what orvane's log file gained since an OrvaneLog was constructed. The constructor
 * notes the file's size, and the queries read and parse the file again from that offset, so they
 * see lines written in the meantime. Construct it before the action whose lines are wanted.
 */
#include "orvane_log.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace orvane::test {

namespace {

constexpr const char* LOG_FILE = "/tmp/orvane.log";

// "2026-12-15T13:30:33.123456Z  INFO message": the time stamp, the level right-aligned to five
// characters, the message.
OrvaneLogLine parse(const std::string& line) {
  // For the sample above the stamp ends at index 27, the level field is " INFO" at 28 to 32, and
  // the message starts at 34. A line too short for this layout is kept whole with an empty level.
  const auto stamp_end = line.find(' ');
  if (stamp_end == std::string::npos || line.size() < stamp_end + 7) return {"", line};
  std::string level = line.substr(stamp_end + 1, 5);
  level.erase(0, level.find_first_not_of(' '));
  return {level, line.substr(stamp_end + 7)};
}

}  // namespace

OrvaneLog::OrvaneLog() {
  struct stat info {};
  // Without a file yet, start_ keeps its initial value.
  if (::stat(LOG_FILE, &info) == 0) start_ = static_cast<std::uint64_t>(info.st_size);
}

std::vector<OrvaneLogLine> OrvaneLog::lines() const {
  std::vector<OrvaneLogLine> lines;
  // A file that cannot be opened yields no lines rather than an error.
  std::ifstream in(LOG_FILE);
  in.seekg(static_cast<std::streamoff>(start_));
  std::string line;
  while (std::getline(in, line)) lines.push_back(parse(line));
  return lines;
}

int OrvaneLog::count(std::string_view level, std::string_view message) const {
  const auto all = lines();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const OrvaneLogLine& l) {
    return l.level == level && l.message == message;
  }));
}

int OrvaneLog::count_prefix(std::string_view level, std::string_view prefix) const {
  const auto all = lines();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const OrvaneLogLine& l) {
    return l.level == level && l.message.starts_with(prefix);
  }));
}

// Lines logged before the call but after construction count too. The look after the loop catches a
// line written during the last sleep, and lets a zero timeout still check once.
bool OrvaneLog::wait_for(std::string_view level, std::string_view message,
                         std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (count(level, message) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return count(level, message) > 0;
}

// Other lines may stand between the wanted ones, and levels are ignored. A line matches at most
// one entry, so a message listed twice must be logged twice; an empty list holds trivially.
bool OrvaneLog::in_order(const std::vector<std::string>& messages) const {
  auto wanted = messages.begin();
  for (const auto& line : lines()) {
    if (wanted != messages.end() && line.message == *wanted) ++wanted;
  }
  return wanted == messages.end();
}

std::string OrvaneLog::dump() const {
  // Keeps failure output readable: 250 lines print the first 200, then "... 50 more lines".
  constexpr std::size_t SHOWN = 200;
  const auto all = lines();
  std::string text = "orvane's log:\n";
  for (std::size_t i = 0; i < std::min(all.size(), SHOWN); ++i) {
    text += all[i].level + " " + all[i].message.substr(0, 300) + "\n";
  }
  if (all.size() > SHOWN) text += "... " + std::to_string(all.size() - SHOWN) + " more lines\n";
  return text;
}

}  // namespace orvane::test

/*
 * Reads what has been added to a log file since an object was made, and searches it by level and
 * message. The constructor notes where the file ends, and every query reopens the file and parses
 * again from that offset, so nothing read is kept between calls. The waiting methods repeat such a
 * query until it finds a line or time runs out. An object must therefore exist before the lines it
 * looks for are written.
 */
#include "orvane_log.hpp"

#include <fstream>
#include <sstream>
#include <thread>

namespace orvane::test {

OrvaneLog::OrvaneLog(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary | std::ios::ate);
  // Opened at its end, the file gives its size as the position. A file that does not exist yet
  // leaves the offset at 0, so all of it counts once created.
  if (in) start_ = static_cast<std::size_t>(in.tellg());
}

std::string OrvaneLog::text() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(start_));
  std::stringstream rest;
  rest << in.rdbuf();
  return rest.str();
}

// A line is "<time stamp> <level, right-aligned to five> <message>".
std::vector<OrvaneLogLine> OrvaneLog::lines() const {
  std::vector<OrvaneLogLine> out;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    // For "T  INFO ready" the first space is at 1, the level field is " INFO" from 2 and the
    // message starts at 8; lines too short for that are skipped.
    if (space == std::string::npos || line.size() < space + 7) continue;
    std::string level = line.substr(space + 1, 5);
    level.erase(0, level.find_first_not_of(' '));
    out.push_back({std::move(level), line.substr(space + 7)});
  }
  return out;
}

std::size_t OrvaneLog::count(std::string_view level, std::string_view text) const {
  std::size_t n = 0;
  for (const auto& line : lines()) n += line.level == level && line.text == text ? 1 : 0;
  return n;
}

std::vector<std::string> OrvaneLog::starting(std::string_view level,
                                             std::string_view prefix) const {
  std::vector<std::string> found;
  for (const auto& line : lines()) {
    if (line.level == level && line.text.starts_with(prefix)) found.push_back(line.text);
  }
  return found;
}

bool OrvaneLog::wait_for(std::string_view level, std::string_view text,
                         std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The log is read before the clock is checked, so even a zero timeout gets one look.
  do {
    if (count(level, text) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

bool OrvaneLog::wait_starting(std::string_view level, std::string_view prefix,
                              std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (!starting(level, prefix).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace orvane::test

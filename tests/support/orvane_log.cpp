/*
 * Queries a log file that another process may still be writing. The constructor fixes a starting
 * offset, text() reads from there to the end, and lines() splits that into levels and messages for
 * the other queries. Nothing is cached, so two calls in a row can see different contents.
 */
#include "orvane_log.hpp"

#include "polling.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

namespace orvane::test {
namespace {

// Each look reads and splits the whole log.
constexpr auto POLL = std::chrono::milliseconds(50);

}  // namespace

OrvaneLog::OrvaneLog(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary | std::ios::ate);
  // Opened at its end, the file gives its size as the offset; a file that does not exist yet
  // leaves 0, so all that is later written to it counts.
  if (in) start_ = static_cast<std::size_t>(in.tellg());
}

OrvaneLog OrvaneLog::whole(std::string path) {
  OrvaneLog log(std::move(path));
  log.start_ = 0;
  return log;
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
    // The level takes the five characters after the first space, then comes one space, so the
    // message starts at space + 7. In "T  INFO hi" the space is at 1, the level field is " INFO"
    // and the message starts at 8. Shorter lines are skipped; an empty message is kept.
    if (space == std::string::npos || line.size() < space + 7) continue;
    std::string level = line.substr(space + 1, 5);
    level.erase(0, level.find_first_not_of(' '));
    out.push_back({std::move(level), line.substr(space + 7)});
  }
  return out;
}

std::size_t OrvaneLog::count(std::string_view level, std::string_view message) const {
  std::size_t n = 0;
  for (const auto& line : lines()) n += line.level == level && line.message == message ? 1 : 0;
  return n;
}

std::vector<std::string> OrvaneLog::starting(std::string_view level,
                                             std::string_view prefix) const {
  std::vector<std::string> found;
  for (const auto& line : lines()) {
    if (line.level == level && line.message.starts_with(prefix)) found.push_back(line.message);
  }
  return found;
}

bool OrvaneLog::wait_for(std::string_view level, std::string_view message,
                         std::chrono::milliseconds timeout) const {
  return eventually([&] { return count(level, message) > 0; }, timeout, POLL);
}

bool OrvaneLog::wait_starting(std::string_view level, std::string_view prefix,
                              std::chrono::milliseconds timeout) const {
  return eventually([&] { return !starting(level, prefix).empty(); }, timeout, POLL);
}

bool OrvaneLog::in_order(const std::vector<std::string>& messages) const {
  // One pass matches each wanted message after the one before it, so a message listed twice needs
  // two lines, and an empty list holds at once.
  auto wanted = messages.begin();
  for (const auto& line : lines()) {
    if (wanted != messages.end() && line.message == *wanted) ++wanted;
  }
  return wanted == messages.end();
}

std::string OrvaneLog::dump() const {
  // Of 250 lines, 200 are shown, each message cut to 300 bytes, then "... 50 more lines".
  constexpr std::size_t SHOWN = 200;
  const auto all = lines();
  std::string out = "orvane's log:\n";
  for (std::size_t i = 0; i < std::min(all.size(), SHOWN); ++i) {
    out += all[i].level + " " + all[i].message.substr(0, 300) + "\n";
  }
  if (all.size() > SHOWN) out += "... " + std::to_string(all.size() - SHOWN) + " more lines\n";
  return out;
}

}  // namespace orvane::test

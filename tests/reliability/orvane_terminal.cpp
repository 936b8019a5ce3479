/*
 * Runs the program inside a tmux pane and judges it from outside, by the captured screen text and
 * by its log file. The constructor starts one shell command that runs the program and then echoes
 * markers; the screen methods search a fresh capture for the status line or those markers, and the
 * log methods read the file again on each call. Nothing is cached between calls, so the waiting
 * methods simply repeat a query through `eventually`. The screen checks at the end work on plain
 * text and need no running program.
 */
#include "orvane_terminal.hpp"

#include "polling.hpp"
#include "private_log.hpp"
#include "process.hpp"
#include "process_memory.hpp"

#include <algorithm>
#include <regex>
#include <sstream>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "<time stamp> <level, right-aligned to five> <message>", without colour (NO_COLOR is set).
std::optional<LoggedLine> parse_log_line(const std::string& line) {
  // The stamp must hold no space, as the first one marks its end. In "T  INFO ready" that space is
  // at 1, the five-wide level " INFO" fills 2 to 6 and the message starts at 8, which is space +
  // 7. A shorter line is turned away because `substr` throws when it starts past the end.
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 7) return std::nullopt;
  std::string level = line.substr(space + 1, 5);
  level.erase(0, level.find_first_not_of(' '));
  return LoggedLine{level, line.substr(space + 7)};
}

}  // namespace

// `dir_` is declared before `log_path_`, so it exists when the path is made from it. In the
// command, `$?` is saved at once because the `[` test after it would overwrite it. EXIT= is echoed
// even when `cd` or `stty` fails, then with that failure's status.
OrvaneTerminal::OrvaneTerminal(const std::string& options, const std::string& config,
                               const std::string& environment)
    : log_path_(private_log_path(dir_)) {
  dir_.write("orvane.toml", config);
  const std::string own_log = with_private_log(dir_);
  // The shell reports afterwards whether the terminal mode came back and the exit status, then
  // keeps the pane open for reading.
  const std::string command = "cd " + dir_.path() + " && before=$(stty -g) && NO_COLOR=1 " +
                              environment + " " + own_log + " " + binary_path("orvane") + " " +
                              options +
                              "; status=$?; [ \"$before\" = \"$(stty -g)\" ] && echo "
                              "TERMINAL-RESTORED; echo EXIT=$status; sleep 600";
  // Started last, once orvane.toml is written. Members are destroyed in reverse order, so the
  // session goes before the directory its shell works in.
  terminal_.emplace(command, 120, 50);
}

std::optional<std::size_t> OrvaneTerminal::alert_count() const {
  static const std::regex status(R"( - (\d+) alerts \((standard|compact)\) - )");
  const std::string shown = screen();
  std::smatch match;
  if (!std::regex_search(shown, match, status)) return std::nullopt;
  return std::stoul(match[1].str());
}

std::optional<std::size_t> OrvaneTerminal::wait_for_count(std::size_t count,
                                                          std::chrono::milliseconds timeout) const {
  // Holds the latest reading, not the highest: a wait for 10 that times out at 7 returns 7, and a
  // capture without a status line resets it to none. Callers must compare the result themselves.
  std::optional<std::size_t> seen;
  (void)eventually(
      [&] {
        seen = alert_count();
        return seen && *seen >= count;
      },
      timeout, 50ms);
  return seen;
}

std::vector<LoggedLine> OrvaneTerminal::log() const {
  std::vector<LoggedLine> lines;
  for (const auto& line : split_lines(log_text())) {
    if (auto parsed = parse_log_line(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::size_t OrvaneTerminal::log_count(const LoggedLine& line) const {
  const auto lines = log();
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool OrvaneTerminal::wait_for_log(const LoggedLine& line, std::chrono::milliseconds timeout,
                                  std::size_t times) const {
  // Counts from the start of the log, so lines written before this call count towards `times`.
  return eventually([&] { return log_count(line) >= times; }, timeout, 50ms);
}

std::string OrvaneTerminal::log_text() const {
  return read_file(log_path_);
}

int OrvaneTerminal::pid() const {
  return descendant_named(terminal_->pane_pid(), "orvane");
}

std::optional<int> OrvaneTerminal::wait_exit(std::chrono::milliseconds timeout) const {
  // Digits are required, so the command's own text, "EXIT=$status", cannot pass for a result.
  static const std::regex exit_line(R"(EXIT=(\d+))");
  std::optional<int> status;
  (void)eventually(
      [&] {
        const std::string shown = screen();
        std::smatch match;
        if (std::regex_search(shown, match, exit_line)) status = std::stoi(match[1].str());
        return status.has_value();
      },
      timeout);
  return status;
}

// The marker is echoed before EXIT=, so once `wait_exit` has a status its absence means that the
// mode differed.
bool OrvaneTerminal::terminal_restored() const {
  return screen().find("TERMINAL-RESTORED") != std::string::npos;
}

std::vector<std::string> screen_problems(const std::string& screen) {
  std::vector<std::string> problems;
  const auto lines = split_lines(screen);
  std::size_t tops = 0;
  std::size_t bottoms = 0;
  std::size_t top = 0;
  std::size_t bottom = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("┌─ ALERTS ")) ++tops, top = i;
    if (lines[i].starts_with("└") && lines[i].find(" alerts (") != std::string::npos) {
      ++bottoms, bottom = i;
    }
  }
  if (tops != 1) problems.push_back("the frame's top is drawn " + std::to_string(tops) + " times");
  if (bottoms != 1) {
    problems.push_back("the status line is drawn " + std::to_string(bottoms) + " times");
  }
  // With a count other than one, `top` and `bottom` hold just the last match or zero, so the lines
  // between them are checked only when both are unique.
  if (tops == 1 && bottoms == 1) {
    if (bottom <= top) problems.push_back("the status line is above the frame's top");
    for (std::size_t i = top + 1; i < bottom; ++i) {
      if (!lines[i].starts_with("│"))
        problems.push_back("a frame line without border: " + lines[i]);
    }
  }
  // Catches a sequence whose ESC byte was lost on the way, such as "[31m" or "[2J". The digits are
  // optional, so "[K" counts too.
  static const std::regex escape_text(R"(\[[0-9;]*[A-Za-z])");
  for (const auto& line : lines) {
    if (line.find('\x1b') != std::string::npos || std::regex_search(line, escape_text)) {
      problems.push_back("an escape sequence shown as text: " + line);
    }
    // The three bytes are U+FFFD in UTF-8.
    if (line.find("\xEF\xBF\xBD") != std::string::npos) {
      problems.push_back("a replacement character: " + line);
    }
    for (const char* logged : {"WebSocket error", "Connecting to WebSocket", "Reconnecting to"}) {
      if (line.find(logged) != std::string::npos) problems.push_back("a log line shown: " + line);
    }
  }
  return problems;
}

LastingProblems lasting_screen_problems(const OrvaneTerminal& orvane) {
  LastingProblems last;
  // About five captures, 100 ms apart.
  (void)eventually(
      [&] {
        // One capture serves both fields, so the reported problems belong to the reported screen.
        last.screen = orvane.screen();
        last.problems = screen_problems(last.screen);
        return last.problems.empty();
      },
      400ms, 100ms);
  return last;
}

}  // namespace orvane::test

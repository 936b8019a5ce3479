#pragma once

#include "tmux_session.hpp"
#include "temp_dir.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// One line of orvane's log file: the level as written ("INFO", "WARN", "ERROR"...) and the
// message after it.
struct LoggedLine {
  std::string level;
  std::string text;
  friend bool operator==(const LoggedLine&, const LoggedLine&) = default;
};

// orvane in a real terminal (tmux, 120 x 50) with a log file of its own: the program's log path
// is fixed, so the run gets a private mount namespace in which a file of the test is mounted over
// it. Other programs logging at the same time then cannot mix their lines into the test's.
class OrvaneTerminal {
 public:
  // `options` are shell words after the program name; `environment` is "NAME=value ..." put
  // before it; `config` is the text of orvane.toml.
  OrvaneTerminal(const std::string& options, const std::string& config,
                 const std::string& environment = {});

  TmuxSession& terminal() { return *terminal_; }
  std::string screen() const { return terminal_->capture(); }
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
    return terminal_->wait_for(text, timeout);
  }

  // The alert count of the status line ("... - 12 alerts (standard) - ..."); none when no
  // status line is drawn.
  std::optional<std::size_t> alert_count() const;
  // Polls until the status line counts at least `count` alerts; the count last seen.
  std::optional<std::size_t> wait_for_count(std::size_t count,
                                            std::chrono::milliseconds timeout) const;

  // The run's log, line by line.
  std::vector<LoggedLine> log() const;
  std::size_t log_count(const LoggedLine& line) const;
  // Polls the log until `line` has been written `times` times.
  bool wait_for_log(const LoggedLine& line, std::chrono::milliseconds timeout,
                    std::size_t times = 1) const;
  // The log file as written, for searching.
  std::string log_text() const;

  // orvane's process id, or -1 when it has ended.
  int pid() const;
  // Waits for the program's end: its exit status, or nullopt on time-out.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) const;
  // Presses q and waits for the end: the exit status, or nullopt on time-out.
  std::optional<int> quit(std::chrono::milliseconds timeout) {
    terminal_->send_keys({"q"});
    return wait_exit(timeout);
  }
  // True when the terminal mode came back as it was before the program started (known after
  // `wait_exit`).
  bool terminal_restored() const;

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string log_path_;
  std::optional<TmuxSession> terminal_;
};

// For a reliability row: 1 when the program did not end normally with status 0, else 0.
inline int crashes(const std::optional<int>& exit_status) {
  return exit_status == 0 ? 0 : 1;
}

// The problems of a screen that shows the running table: the frame's corners and status line
// missing, escape sequences or replacement characters shown as text, log lines on the screen.
// Empty when the screen is intact.
std::vector<std::string> screen_problems(const std::string& screen);

// The problems of the running table that last: a capture taken while a redraw is being written
// (under a flood of alerts) can show a half-drawn frame, so the screen is read again a few times
// and the first intact capture ends the search. Empty when one was intact; else the problems and
// the screen of the last capture.
struct LastingProblems {
  std::vector<std::string> problems;
  std::string screen;
};
LastingProblems lasting_screen_problems(const OrvaneTerminal& orvane);

}  // namespace orvane::test

#pragma once

#include "broker.hpp"
#include "orvane_log.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvane::test {

// The queue the terminal takes when no other terminal consumes on the broker.
inline const std::string TERMINAL_QUEUE = std::string(ALERTS_EXCHANGE) + ".orvane-terminal";
inline const std::string TERMINAL_DLQ = TERMINAL_QUEUE + ".dlq";

struct TerminalOptions {
  std::string display;  // more lines for the [display] table of orvane.toml
  // Room for every alert of a load run by default: the count on the status line is the alerts
  // kept.
  std::size_t max_alerts = 1000000;
  // Where to record every byte the program writes to the terminal (through script(1)); empty:
  // not recorded.
  std::string options = {};  // after the program's own (a journal, a replay)
  std::string tables = {};   // more tables for orvane.toml, after [display] ("[rabbitmq]\n...")
  std::string typescript;
};

// orvane on the RabbitMQ feed at `url` in a real terminal (tmux), logging without colour codes to
// a log file of its own (log), so that no other orvane's lines mix into it.
// When it ends, the pane shows TERMINAL-RESTORED if the terminal mode came back as it was, then
// EXIT=<status>.
class TerminalRun {
 public:
  TerminalRun(const std::string& url, const TerminalOptions& options = {});

  TmuxSession& terminal() { return terminal_; }
  std::string capture() const { return terminal_.capture(); }
  // The count of the status line, or nullopt while no table is drawn.
  std::optional<long> alerts_shown() const;
  // Polls until the status line counts at least `count` alerts; false on time-out.
  bool wait_for_alerts(long count, std::chrono::milliseconds timeout) const;
  // True when the program ended with status 0 and left the terminal as it found it.
  bool ended_cleanly(std::chrono::milliseconds timeout) const;
  // What this run logs, from its first line, read from the file it logs to in place of
  // /tmp/orvane.log.
  OrvaneLog log() const;
  // The orvane process, or -1 when it is not running.
  pid_t pid() const;

 private:
  TempDir dir_;
  TmuxSession terminal_;
};

// The count of the last status line in a terminal recording, or nullopt when there is none.
std::optional<long> last_alerts_shown(const std::string& recording);

}  // namespace orvane::test

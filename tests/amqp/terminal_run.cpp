#include "terminal_run.hpp"

#include "broker.hpp"
#include "polling.hpp"
#include "private_log.hpp"
#include "process.hpp"
#include "process_memory.hpp"

#include <fmt/format.h>

namespace orvane::test {

namespace {

constexpr int WIDTH = 120;
constexpr int HEIGHT = 50;

std::string command(const TempDir& dir, const std::string& url, const TerminalOptions& options) {
  dir.write("orvane.toml", "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n" +
                               fmt::format("max_alerts = {}\n", options.max_alerts) +
                               options.display + "\n" + options.tables);
  dir.write("run.sh", "before=$(stty -g)\nNO_COLOR=1 " + with_private_log(dir) + " " +
                          binary_path("orvane") + " --rabbitmq-url '" + url + "' " +
                          options.options +
                          "\nstatus=$?\n[ \"$before\" = \"$(stty -g)\" ] && echo "
                          "TERMINAL-RESTORED\necho EXIT=$status\n");
  const std::string run =
      options.typescript.empty() ? "sh run.sh" : "script -qfec 'sh run.sh' " + options.typescript;
  return "cd " + dir.path() + " && " + run + "; sleep 600";
}

// The number in " - N alerts (" of the text's last status line.
std::optional<long> last_count(const std::string& text) {
  const auto at = text.rfind(" alerts (");
  if (at == std::string::npos) return std::nullopt;
  const auto start = text.rfind(" - ", at);
  if (start == std::string::npos) return std::nullopt;
  try {
    return std::stol(text.substr(start + 3, at - start - 3));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

TerminalRun::TerminalRun(const std::string& url, const TerminalOptions& options)
    : terminal_(command(dir_, url, options), WIDTH, HEIGHT) {}

std::optional<long> TerminalRun::alerts_shown() const {
  return last_count(terminal_.capture());
}

bool TerminalRun::wait_for_alerts(long count, std::chrono::milliseconds timeout) const {
  // Each look is a capture of the terminal.
  return eventually([&] { return alerts_shown().value_or(-1) >= count; }, timeout,
                    std::chrono::milliseconds(100));
}

bool TerminalRun::ended_cleanly(std::chrono::milliseconds timeout) const {
  if (!terminal_.wait_for("EXIT=", timeout)) return false;
  const std::string screen = terminal_.capture();
  return screen.find("TERMINAL-RESTORED") != std::string::npos &&
         screen.find("EXIT=0") != std::string::npos &&
         screen.find("Orvane stopped") != std::string::npos &&
         screen.find("ALERTS") == std::string::npos;  // the table was wiped
}

OrvaneLog TerminalRun::log() const {
  return OrvaneLog::whole(private_log_path(dir_));
}

pid_t TerminalRun::pid() const {
  return descendant_named(terminal_.pane_pid(), "orvane");
}

std::optional<long> last_alerts_shown(const std::string& recording) {
  return last_count(recording);
}

}  // namespace orvane::test

#include "terminal_run.hpp"

#include "broker.hpp"
#include "process.hpp"

#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace orvane::test {

namespace {

constexpr int WIDTH = 120;
constexpr int HEIGHT = 50;

std::string command(const TempDir& dir, const std::string& url, const TerminalOptions& options) {
  // Room for every alert of a load run: the count on the status line is the alerts kept.
  dir.write("orvane.toml",
            "[agent]\n[display]\ndisplay_lines = 3\naudio_alerts = false\n"
            "max_alerts = 1000000\n" +
                options.display + "\n");
  dir.write("run.sh", "before=$(stty -g)\nNO_COLOR=1 " + binary_path("orvane") +
                          " --rabbitmq-url '" + url +
                          "'\nstatus=$?\n[ \"$before\" = \"$(stty -g)\" ] && echo "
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

// Parent of each running process.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> parent;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parent;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[pid] = ppid;
  }
  ::closedir(proc);
  return parent;
}

std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

void delete_terminal_queues() {
  for (const std::string suffix : {"", "-1"}) {
    Broker::get().client({"delete-queue", TERMINAL_QUEUE + suffix});
    Broker::get().client({"delete-queue", TERMINAL_QUEUE + suffix + ".dlq"});
  }
}

TerminalRun::TerminalRun(const std::string& url, const TerminalOptions& options)
    : terminal_(command(dir_, url, options), WIDTH, HEIGHT) {}

std::optional<long> TerminalRun::alerts_shown() const {
  return last_count(terminal_.capture());
}

bool TerminalRun::wait_for_alerts(long count, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (alerts_shown().value_or(-1) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool TerminalRun::ended_cleanly(std::chrono::milliseconds timeout) const {
  if (!terminal_.wait_for("EXIT=", timeout)) return false;
  const std::string screen = terminal_.capture();
  return screen.find("TERMINAL-RESTORED") != std::string::npos &&
         screen.find("EXIT=0") != std::string::npos &&
         screen.find("Orvane stopped") != std::string::npos &&
         screen.find("ALERTS") == std::string::npos;  // the table was wiped
}

pid_t TerminalRun::pid() const {
  const auto parent = parents();
  std::vector<pid_t> family{terminal_.pane_pid()};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [child, of] : parent) {
      if (of != family[i]) continue;
      if (command_name(child) == "orvane") return child;
      family.push_back(child);
    }
  }
  return -1;
}

std::optional<long> last_alerts_shown(const std::string& recording) {
  return last_count(recording);
}

}  // namespace orvane::test

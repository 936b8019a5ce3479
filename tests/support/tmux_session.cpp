#include "tmux_session.hpp"

#include "polling.hpp"
#include "process.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvane::test {
namespace {

std::string unique_socket_name() {
  static std::atomic<int> counter{0};
  return "orvane-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

ProcessResult run_tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/tmux"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

// The pid in a socket name of ours ("orvane-e2e-<pid>-<n>"), or 0.
pid_t owner_of(const std::string& name) {
  const std::string prefix = "orvane-e2e-";
  if (name.rfind(prefix, 0) != 0) return 0;
  const std::size_t dash = name.find('-', prefix.size());
  if (dash == std::string::npos) return 0;
  try {
    return static_cast<pid_t>(std::stol(name.substr(prefix.size(), dash - prefix.size())));
  } catch (const std::exception&) {
    return 0;
  }
}

// A test killed on its time-out never runs its destructors: its tmux server, and the program in
// it, live on (an orvane retrying a broker that is gone writes warnings into the log the next
// tests read). Servers whose test process has ended are shut down here, which hangs up on what
// runs in them.
void kill_servers_left_behind() {
  const char* dir = std::getenv("TMUX_TMPDIR");
  const std::filesystem::path sockets =
      std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") /
      ("tmux-" + std::to_string(::getuid()));
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(sockets, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  for (const std::string& name : names) {
    const pid_t owner = owner_of(name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its test still runs
    run_tmux({"-L", name, "kill-server"});
    std::filesystem::remove(sockets / name, error);
  }
}

}  // namespace

TmuxSession::TmuxSession(const std::string& shell_command, int width, int height)
    : socket_(unique_socket_name()) {
  // At every start, not once per process: a listing and a signal check per socket cost little,
  // and a whole test binary run by hand then sweeps before each case as CTest's one case per
  // process does.
  kill_servers_left_behind();
  const auto started =
      run_tmux({"-L", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "main", "-x",
                std::to_string(width), "-y", std::to_string(height), shell_command});
  if (started.exit_status != 0) throw std::runtime_error("tmux new-session: " + started.err);
}

TmuxSession::~TmuxSession() {
  run_tmux({"-L", socket_, "kill-server"});
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"-L", socket_, "send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  run_tmux(args);
}

std::string TmuxSession::capture() const {
  return run_tmux({"-L", socket_, "capture-pane", "-p", "-t", "main"}).out;
}

std::string TmuxSession::capture_history() const {
  if (history_size() == 0) return {};  // "-E -1" would show the screen's first line instead
  return run_tmux({"-L", socket_, "capture-pane", "-p", "-t", "main", "-S", "-", "-E", "-1"}).out;
}

std::string TmuxSession::capture_with_attributes() const {
  return run_tmux({"-L", socket_, "capture-pane", "-p", "-e", "-t", "main"}).out;
}

void TmuxSession::record_bells(const std::string& path) {
  const auto hooked = run_tmux(
      {"-L", socket_, "set-hook", "-g", "alert-bell", "run-shell \"echo bell >> " + path + "\""});
  if (hooked.exit_status != 0) throw std::runtime_error("tmux set-hook: " + hooked.err);
}

void TmuxSession::accept_clipboard() {
  const auto set = run_tmux({"-L", socket_, "set-option", "-s", "set-clipboard", "on"});
  if (set.exit_status != 0) throw std::runtime_error("tmux set-option: " + set.err);
}

std::string TmuxSession::newest_buffer() const {
  const auto shown = run_tmux({"-L", socket_, "show-buffer"});
  return shown.exit_status == 0 ? shown.out : std::string();
}

int TmuxSession::history_size() const {
  return std::stoi(
      run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{history_size}"}).out);
}

bool TmuxSession::cursor_visible() const {
  return run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{cursor_flag}"})
      .out.starts_with("1");
}

bool TmuxSession::alternate_screen() const {
  return run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{alternate_on}"})
      .out.starts_with("1");
}

void TmuxSession::resize(int width, int height) {
  const auto resized = run_tmux({"-L", socket_, "resize-window", "-t", "main", "-x",
                                 std::to_string(width), "-y", std::to_string(height)});
  if (resized.exit_status != 0) throw std::runtime_error("tmux resize-window: " + resized.err);
}

bool TmuxSession::wraps() const {
  return run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{wrap_flag}"}).out ==
         "1\n";
}

std::string TmuxSession::pane_title() const {
  std::string title =
      run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{pane_title}"}).out;
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

int TmuxSession::pane_pid() const {
  const auto shown =
      run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{pane_pid}"});
  return std::stoi(shown.out);
}

bool TmuxSession::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  // A capture runs tmux, so the screen is looked at every 100 ms.
  return eventually([&] { return capture().find(text) != std::string::npos; }, timeout,
                    std::chrono::milliseconds(100));
}

}  // namespace orvane::test

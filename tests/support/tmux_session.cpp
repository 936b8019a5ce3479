#include "tmux_session.hpp"

#include "process.hpp"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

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

}  // namespace

TmuxSession::TmuxSession(const std::string& shell_command, int width, int height)
    : socket_(unique_socket_name()) {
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

int TmuxSession::history_size() const {
  return std::stoi(
      run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{history_size}"}).out);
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

int TmuxSession::pane_pid() const {
  const auto shown =
      run_tmux({"-L", socket_, "display-message", "-p", "-t", "main", "#{pane_pid}"});
  return std::stoi(shown.out);
}

bool TmuxSession::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace orvane::test

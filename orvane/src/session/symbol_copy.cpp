#include "session/symbol_copy.hpp"

#include "util/outside_text.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvane {

std::string copyable_symbol(std::string_view symbol) {
  std::string text;
  outside_text::append_without_controls(text, symbol);
  return text;
}

std::string osc52_sequence(std::string_view text) {
  std::string out = "\x1b]52;c;";
  const std::size_t start = out.size();
  out.resize(start + 4 * ((text.size() + 2) / 3) + 1);  // EVP_EncodeBlock ends with a NUL
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  out.resize(start + static_cast<std::size_t>(written));
  out += '\a';
  return out;
}

struct SymbolCopier::Run {
  std::thread thread;
  std::atomic<bool> done{false};
};

SymbolCopier::SymbolCopier(CopyMode mode, std::vector<std::string> command, OutputSink& terminal)
    : mode_(mode), command_(std::move(command)), terminal_(terminal) {}

SymbolCopier::~SymbolCopier() {
  const std::lock_guard lock(runs_mutex_);
  for (auto& run : runs_) {
    if (run->thread.joinable()) run->thread.join();
  }
}

std::string SymbolCopier::copy(std::string_view symbol) {
  std::string text = copyable_symbol(symbol);
  if (text.empty()) return {};
  if (!command_.empty()) {
    start_command(text);
    return text;
  }
  if (mode_ == CopyMode::off) return {};
  terminal_.write(osc52_sequence(text));
  terminal_.flush();
  return text;
}

namespace {

std::string command_text(const std::vector<std::string>& command) {
  std::string text;
  for (const auto& part : command) {
    if (!text.empty()) text += ' ';
    outside_text::append_loggable(text, part);
  }
  return text;
}

// Runs `command` with `input` on its standard input and its output thrown away; stops it after
// COPY_COMMAND_LIMIT. Logs anything but a clean exit.
void run_command(const std::vector<std::string>& command, const std::string& input) {
  const std::string shown = command_text(command);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    spdlog::warn("Copy command {} not started: {}", shown, std::strerror(errno));
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // Its output must not reach the table's terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned != 0) {
    ::close(pipe_fds[1]);
    spdlog::warn("Copy command {} not started: {}", shown, std::strerror(spawned));
    return;
  }
  // A symbol is far below a pipe's capacity: the write does not wait for the reader. A reader
  // that is gone (EPIPE) is the command's failure, told by its status; the SIGPIPE it raises is
  // blocked on this thread (and dropped with it), so it cannot end the program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  (void)!::write(pipe_fds[1], input.data(), input.size());
  ::close(pipe_fds[1]);

  const auto deadline = std::chrono::steady_clock::now() + COPY_COMMAND_LIMIT;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      (void)::waitpid(pid, &status, 0);
      spdlog::warn("Copy command {} took over {} s and was stopped", shown,
                   COPY_COMMAND_LIMIT.count());
      return;
    }
    ::poll(nullptr, 0, 10);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status)) {
    spdlog::warn("Copy command {} failed with status {}", shown, WEXITSTATUS(status));
  } else {
    spdlog::warn("Copy command {} ended by signal {}", shown, WTERMSIG(status));
  }
}

}  // namespace

void SymbolCopier::start_command(std::string text) {
  const std::lock_guard lock(runs_mutex_);
  // Runs that have ended are joined here, so that a day of copies keeps no threads.
  std::erase_if(runs_, [](const std::shared_ptr<Run>& run) {
    if (!run->done.load()) return false;
    run->thread.join();
    return true;
  });
  auto run = std::make_shared<Run>();
  run->thread = std::thread([command = command_, text = std::move(text), raw = run.get()] {
    run_command(command, text);
    raw->done.store(true);
  });
  runs_.push_back(std::move(run));
}

}  // namespace orvane

/*
 * Runs a program through fork and exec, with its standard output on a pipe and its standard error
 * in a log file. pid_ stays above zero until the child is reaped, which either wait_exit or stop
 * may do. Both then store exit_status_ and set pid_ to -1, so a later call leaves the process
 * alone.
 */
#include "background_process.hpp"

#include "polling.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv)
    : log_path_(dir_.path() + "/stderr.log") {
  int out_pipe[2];
  // dup2 leaves close-on-exec off its copies, so across exec the program keeps these two files
  // only as descriptors 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::runtime_error("cannot create " + log_path_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execv needs the closing null and does not search PATH, so argv[0] must be a path.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(log_fd);
  stdout_fd_ = out_pipe[0];
}

BackgroundProcess::~BackgroundProcess() {
  stop();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::string BackgroundProcess::first_line(std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{stdout_fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char byte = 0;  // one byte at a time: what follows the first line stays unread
    if (::read(stdout_fd_, &byte, 1) != 1) break;
    line.push_back(byte);
  }
  // With no newline read, find gives npos and substr returns the partial line.
  return line.substr(0, line.find('\n'));
}

bool BackgroundProcess::wait_exit(std::chrono::milliseconds timeout) {
  return eventually(
      [&] {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // An exit with code 3 gives 3; death by SIGKILL gives -1.
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The kernel may reuse a reaped pid, so stop must not signal it.
        pid_ = -1;
        return true;
      },
      timeout);
}

int BackgroundProcess::stop(int signal) {
  if (pid_ > 0) {
    ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return exit_status_;
}

std::string BackgroundProcess::log() const {
  std::ifstream in(log_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvane::test

/*
 * Runs orvane-sim as a child process, with its standard output on a pipe and its standard error in
 * a log file. The constructor returns only once the first output line has given the port, which
 * `url` then uses. `stop` ends and reaps the child, and the destructor relies on it too, with
 * `pid_` at -1 marking that nothing is left to stop.
 */
#include "sim_server.hpp"

#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace {

constexpr int START_TIMEOUT_MS = 10000;

// Reads the first line of the server's standard output, waiting at most the start time-out.
std::string first_line(int fd) {
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd, POLLIN, 0};
    // A time-out, a poll error or the end of the output ends the wait, and whatever has arrived so
    // far is returned, possibly nothing.
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

SimServer::SimServer(const std::vector<std::string>& options)
    : log_path_(dir_.path() + "/orvane-sim.log") {
  std::vector<std::string> argv = {binary_path("orvane-sim"), "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());

  int out_pipe[2];
  // Close-on-exec drops these descriptors in the server; the copies made by dup2 do not inherit
  // the flag and stay open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int log_fd = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) throw std::runtime_error("cannot create " + log_path_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(log_fd);
  // Kept open until `stop`, since a server writing to a pipe without a reader would get SIGPIPE.
  stdout_fd_ = out_pipe[0];

  const std::string line = first_line(stdout_fd_);
  const std::string prefix = "listening 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) {
    // The destructor does not run when a constructor throws, so the child must be reaped here.
    stop();
    throw std::runtime_error("orvane-sim did not start: \"" + line + "\"\n" + log());
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
}

SimServer::~SimServer() {
  stop();
}

std::string SimServer::url(std::string_view query) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + "/api/ws/alerts" + std::string(query);
}

int SimServer::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A signal can interrupt the wait, which is then repeated.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  stdout_fd_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SimServer::log() const {
  std::ifstream in(log_path_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvane::test

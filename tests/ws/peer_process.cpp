/*
 * Runs a Python script as a child process and learns its port from the first line that it prints
 * into a pipe. The constructor blocks until that line or the end of the output comes. pid_ is
 * positive only while a child is left to be reaped.
 */
#include "peer_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace orvane::test {

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_text{"/usr/bin/python3", "-u", script};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into argv_text, which must not grow or change from here until execv.
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* stream = ::fdopen(out[0], "r");
  char line[256] = {};
  unsigned port = 0;
  // If the script ends early or execv fails, the pipe closes and fgets returns null. That works
  // only because the parent has closed its own write end.
  const bool got =
      std::fgets(line, sizeof line, stream) != nullptr && std::sscanf(line, "PORT %u", &port) == 1;
  std::fclose(stream);
  if (!got) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("the peer did not report its port: " + script);
  }
  port_ = static_cast<std::uint16_t>(port);
}

PeerProcess::~PeerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool PeerProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child is reaped, so its number may be reused; -1 keeps the destructor from signalling
      // another process.
      pid_ = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace orvane::test

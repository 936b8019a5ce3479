#pragma once

#include "background_process.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// A peer server script run with /usr/bin/python3 in the background. It must print "PORT <n>" on
// its standard output once it listens. The process is ended with SIGTERM when the object goes.
class PeerProcess {
 public:
  PeerProcess(const std::string& script, const std::vector<std::string>& args);

  std::uint16_t port() const { return port_; }

  // Waits for the process to end by itself; false when it is still running after `timeout`.
  bool wait_exit(std::chrono::milliseconds timeout) { return process_.wait_exit(timeout); }
  // Sends `signal` and waits for the end: the exit status, or -1 after a signal.
  int stop(int signal = SIGTERM) { return process_.stop(signal); }
  // What the peer wrote to standard error.
  std::string log() const { return process_.log(); }

 private:
  BackgroundProcess process_;
  std::uint16_t port_ = 0;
};

// The lines of a text file (none when it is missing).
std::vector<std::string> read_lines(const std::string& path);

}  // namespace orvane::test

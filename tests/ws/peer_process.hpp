#pragma once

#include <sys/types.h>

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
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess();

  std::uint16_t port() const { return port_; }

  // Waits for the process to end by itself; false when it is still running after `timeout`.
  bool wait_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// The lines of a text file (none when it is missing).
std::vector<std::string> read_lines(const std::string& path);

}  // namespace orvane::test

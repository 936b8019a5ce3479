#pragma once

#include "temp_dir.hpp"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// orvane-sim running in the background on a port of the system's choosing. Its log goes to a
// file; the server is stopped with SIGTERM when the object goes, if `stop` was not called.
class SimServer {
 public:
  // Starts build/bin/orvane-sim with `--port 0` and the given options, and waits for its
  // "listening" line. Throws when it does not come.
  explicit SimServer(const std::vector<std::string>& options = {});
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;
  ~SimServer();

  std::uint16_t port() const { return port_; }
  // The alerts URL, e.g. "ws://127.0.0.1:41234/api/ws/alerts" followed by `query` when given.
  std::string url(std::string_view query = {}) const;

  // Sends SIGTERM and waits: the exit status, or -1 when the server did not exit normally.
  int stop();
  // Everything the server has logged so far.
  std::string log() const;

 private:
  TempDir dir_;
  std::string log_path_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace orvane::test

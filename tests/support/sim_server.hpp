#pragma once

#include "background_process.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// orvane-sim running in the background on a port of the system's choosing. Its log (standard
// error) goes to a file; the server is stopped with SIGTERM when the object goes.
class SimServer {
 public:
  // Starts build/bin/orvane-sim with `--port 0` and the given options, and waits for its
  // "listening" line. Throws when it does not come.
  explicit SimServer(const std::vector<std::string>& options = {});

  std::uint16_t port() const { return port_; }
  // The alerts URL, e.g. "ws://127.0.0.1:41234/api/ws/alerts" followed by `query` when given.
  std::string url(std::string_view query = {}) const;

  // Sends SIGTERM and waits: the exit status, or -1 when the server did not exit normally.
  int stop() { return process_.stop(); }
  // Everything the server has logged so far.
  std::string log() const { return process_.log(); }

 private:
  BackgroundProcess process_;
  std::uint16_t port_ = 0;
};

}  // namespace orvane::test

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::sim {

// The command line of orvane-sim.
struct SimOptions {
  std::string host = "127.0.0.1";  // a loopback address only
  std::uint16_t port = 9002;       // 0 lets the system choose
  double rate = 2.0;               // alerts per second, per connection
  std::optional<std::uint64_t> seed;
  std::optional<std::uint64_t> count;  // alerts per connection; endless without
  std::optional<std::string> api_key;
  double ping_interval = 15.0;  // seconds between application-level pings
  std::string log_level = "info";
  std::string mode = "stream";        // stream, burst or paced
  std::optional<std::string> events;  // file of timed events for a benchmark harness
};

// Either the options, or the status to exit with after help (0) or a refused command line (2).
struct ParsedSimOptions {
  std::optional<SimOptions> options;
  int exit_status = 0;
};

ParsedSimOptions parse_sim_options(int argc, const char* const* argv);

}  // namespace orvane::sim

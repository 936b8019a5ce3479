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

  // QUIC instead of WebSocket: served on UDP with this certificate and key.
  bool quic = false;
  std::string cert;
  std::string key;
  std::optional<std::string> auth_response;  // the line sent for an accepted request
  bool end_before_line_feed = false;
  std::optional<std::string> script;  // file of scripted streams sent instead of alerts
  double idle_timeout = 30.0;         // seconds

  // Publisher instead of server: evaluated alerts to a fanout exchange of a local broker.
  std::optional<std::string> amqp_url;
  std::string exchange = "tessaline.alerts.evaluated";
  double malformed = 0.0;  // share of bodies that no reader can decode

  // Neither: a sample journal of --count alerts (default 2500) at --rate from --seed, written to
  // this file.
  std::optional<std::string> write_journal;
};

// Either the options, or the status to exit with after help (0) or a refused command line (2).
struct ParsedSimOptions {
  std::optional<SimOptions> options;
  int exit_status = 0;
};

ParsedSimOptions parse_sim_options(int argc, const char* const* argv);

}  // namespace orvane::sim

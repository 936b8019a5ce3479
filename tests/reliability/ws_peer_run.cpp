/*
 * Starts the scripted peer as a process with its options as command-line arguments, and searches
 * the lines it records. The constructor's first launch passes port 0 and then keeps the port the
 * process reports. A restart builds the arguments again from the same options, this time with that
 * port, so URLs handed out earlier stay valid.
 */
#include "ws_peer_run.hpp"

#include <algorithm>

namespace orvane::test {
namespace {

const std::string PEER = std::string(ORVANE_SOURCE_DIR) + "/tests/e2e/peers/ws_peer.py";

}  // namespace

PacedPeer::PacedPeer(const TempDir& dir, Options options)
    : options_(std::move(options)), record_path_(dir.path() + "/peer.record") {
  process_.emplace(PEER, arguments());
  port_ = process_->port();
}

std::vector<std::string> PacedPeer::arguments() const {
  std::vector<std::string> args{"--scenario",    "paced",
                                "--count",       std::to_string(options_.count),
                                "--interval-ms", std::to_string(options_.interval.count()),
                                "--record",      record_path_,
                                "--tiers",       options_.tiers,
                                "--port",        std::to_string(port_)};
  if (options_.first_size) {
    args.insert(args.end(), {"--first-size", std::to_string(*options_.first_size)});
  }
  if (!options_.cert.empty())
    args.insert(args.end(), {"--cert", options_.cert, "--key", options_.key});
  return args;
}

std::string PacedPeer::url(std::uint16_t port, const std::string& host) const {
  return std::string(options_.cert.empty() ? "ws" : "wss") + "://" + host + ":" +
         std::to_string(port == 0 ? port_ : port) + "/api/ws/alerts";
}

void PacedPeer::stop(int signal) {
  process_->stop(signal);
}

void PacedPeer::restart() {
  process_.reset();
  process_.emplace(PEER, arguments());
}

// Matches whole lines, so "connected 1" is not found in "connected 12".
bool PacedPeer::recorded(const std::string& line) const {
  const auto lines = record();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace orvane::test

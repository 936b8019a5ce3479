#pragma once

#include "peer_process.hpp"
#include "temp_dir.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// The scripted WebSocket peer (tests/e2e/peers/ws_peer.py) in its "paced" scenario: every
// connection gets `count` alerts P00001... one each `interval`, so that a test sees alerts
// flowing and knows how many a connection brings. It can be killed and started again on the
// same port.
class PacedPeer {
 public:
  struct Options {
    std::size_t count = 60;
    std::chrono::milliseconds interval{50};
    std::optional<std::size_t> first_size;  // the first connection starts with a message this big
    std::string tiers = "A";                // the alerts' tiers, in turn
    std::string cert;                       // wss with this certificate and key
    std::string key;
  };

  PacedPeer(const TempDir& dir, Options options);

  std::uint16_t port() const { return port_; }
  // A ws or wss URL of the alerts path on `port` (the peer's own when 0).
  std::string url(std::uint16_t port = 0, const std::string& host = "127.0.0.1") const;
  // Ends the peer with `signal` (SIGKILL: the server dies without a word).
  void stop(int signal);
  // Starts it again on the same port.
  void restart();
  // What the peer recorded, one "<event> <detail>" line each.
  std::vector<std::string> record() const { return read_lines(record_path_); }
  bool recorded(const std::string& line) const;

 private:
  std::vector<std::string> arguments() const;

  Options options_;
  std::string record_path_;
  std::optional<PeerProcess> process_;
  std::uint16_t port_ = 0;
};

}  // namespace orvane::test

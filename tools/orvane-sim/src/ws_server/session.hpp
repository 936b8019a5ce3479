#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvane::sim {

class EventLog;

// What a connection is sent after the Status: the live stream of the demo, or one of the two
// benchmark streams (a pre-framed burst, or distinct symbols at a steady rate).
enum class StreamMode { stream, burst, paced };

// What every connection's stream follows.
struct StreamSettings {
  double rate = 2.0;                   // alerts per second
  std::optional<std::uint64_t> seed;   // the same stream on every connection when set
  std::optional<std::uint64_t> count;  // alerts before the stream falls silent (pings go on)
  std::optional<std::string> api_key;  // required api_key query value, when set
  std::chrono::milliseconds ping_interval{15000};
  StreamMode mode = StreamMode::stream;
  std::shared_ptr<const std::string> burst;  // the framed burst, made once for every connection
  std::shared_ptr<EventLog> events;          // upgrades and timed writes, when asked for
};

// One client from its HTTP request to its last frame: checks the upgrade, sends the Status, then
// the stream of its mode until the client leaves or a write fails.
boost::asio::awaitable<void> run_session(boost::asio::ip::tcp::socket socket,
                                         StreamSettings settings, std::uint64_t client_id);

}  // namespace orvane::sim

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane::test {

// The two ways bytes travel through the proxy.
enum class Direction { to_server, to_client };

// A TCP proxy on loopback that stands between a client under test and its server, forwarding both
// directions until told to misbehave. It runs on a thread of its own; every command takes effect
// on that thread before the call returns (or throws after a few seconds when the proxy hangs).
// Commands apply to the connections open now and to those accepted later, until `resume`.
class FaultProxy {
 public:
  explicit FaultProxy(std::uint16_t upstream_port);
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;
  ~FaultProxy();

  // The loopback port clients connect to; it stays the same after `refuse` and `resume`.
  std::uint16_t port() const;
  // Connections accepted so far.
  std::size_t accepted() const;
  // Bytes forwarded so far in one direction, over all connections.
  std::uint64_t forwarded(Direction direction) const;
  // Bytes read but held back by a stall, waiting for `resume`.
  std::uint64_t held() const;

  // Later connections go to this server port (the connections open now keep theirs).
  void set_upstream(std::uint16_t upstream_port);

  // Waits this long before forwarding each chunk read, in both directions.
  void delay(std::chrono::milliseconds per_chunk);
  // Stops forwarding in both directions after `pass` more bytes each; the sockets stay open and
  // what arrives meanwhile is held. A small `pass` stops a stream in the middle of a message.
  void stall(std::size_t pass = 0);
  // Closes both sides of every connection open now, as a peer that goes away (FIN).
  void cut();
  // Aborts every connection open now: both sides get a reset (RST, no FIN).
  void reset();
  // Discards the bytes travelling in one direction instead of forwarding them.
  void drop(Direction direction);
  // Forwards the bytes travelling in one direction with every bit flipped.
  void corrupt(Direction direction);
  // Closes the listening socket: connection attempts are refused.
  void refuse();
  // Back to plain forwarding: listens again, forwards what a stall held, no delay, drop or
  // corruption.
  void resume();

  struct State;  // the proxy's io_context, sockets and current faults

 private:
  std::unique_ptr<State> state_;
};

}  // namespace orvane::test

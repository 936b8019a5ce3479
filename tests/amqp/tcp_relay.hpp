#pragma once

#include <cstdint>
#include <memory>

namespace orvane::test {

// A loopback TCP relay to the broker, so that a test can cut the network under a client.
class TcpRelay {
 public:
  explicit TcpRelay(std::uint16_t upstream_port);
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;
  ~TcpRelay();

  std::uint16_t port() const;
  // Closes every relayed connection and the listening socket, after which connecting fails.
  void stop();
  // Closes every relayed connection but goes on accepting new ones.
  void cut();
  // While held, new connections are accepted but not carried to the broker: the client's
  // handshake waits. Releasing carries the waiting ones on.
  void hold(bool held);

  struct State;  // the relay's own io_context and sockets

 private:
  std::unique_ptr<State> state_;
};

}  // namespace orvane::test

#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace orvane::test {

// A bad network between a QUIC client and server, on loopback: datagrams from clients to the
// relay's port go to the server and the answers come back, on a thread of the relay's own. It can
// lose a share of them (the same ones for the same seed), deliver some out of order, swallow
// everything for a while (a blackhole), or stop for good.
class UdpRelay {
 public:
  // Listens on 127.0.0.1 on a port the system chooses; `server` must be a loopback address.
  explicit UdpRelay(const boost::asio::ip::udp::endpoint& server, std::uint64_t seed = 1);
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;
  ~UdpRelay();

  std::uint16_t port() const { return port_; }

  // The share of datagrams lost in each direction, from 0 to 1.
  void set_loss(double share) { loss_.store(share); }
  // The share of datagrams held back and delivered after the next one of their direction.
  void set_reorder(double share) { reorder_.store(share); }
  // While on, every datagram is swallowed in both directions.
  void set_blackhole(bool on) { blackhole_.store(on); }
  // Closes the relay's sockets: nothing passes any more. Waits until it is done.
  void stop();

  std::uint64_t forwarded() const { return forwarded_.load(); }
  std::uint64_t dropped() const { return dropped_.load(); }

 private:
  struct State;

  std::atomic<double> loss_{0.0};
  std::atomic<double> reorder_{0.0};
  std::atomic<bool> blackhole_{false};
  std::atomic<std::uint64_t> forwarded_{0};
  std::atomic<std::uint64_t> dropped_{0};
  boost::asio::io_context io_;
  std::unique_ptr<State> state_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace orvane::test

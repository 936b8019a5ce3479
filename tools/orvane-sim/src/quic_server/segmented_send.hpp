#pragma once

#include "quic/client_connection.hpp"
#include "quic/udp_batch.hpp"

#include <boost/asio/ip/udp.hpp>

#include <system_error>

namespace orvane::sim {

// Sends a connection's packets to one client, each run of equal-sized packets as one datagram that
// the kernel splits (UDP segmentation offload): a burst costs the network stack's send path once
// per run rather than once per packet. Where the kernel refuses segmentation, the packets go one
// by one from then on.
class SegmentedSender {
 public:
  // Sends every packet; a socket that would block drops the rest (QUIC recovers lost packets).
  std::error_code send(boost::asio::ip::udp::socket& socket, const OutgoingPackets& packets,
                       const boost::asio::ip::udp::endpoint& to);

 private:
  bool segmenting_ = true;
  UdpBatch plain_;
};

}  // namespace orvane::sim

#pragma once

#include "quic/client_connection.hpp"

#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>
#include <vector>

namespace orvane {

// Datagrams in and out of a non-blocking UDP socket, many per system call.
class UdpBatch {
 public:
  static constexpr std::size_t DATAGRAMS = 64;
  static constexpr std::size_t DATAGRAM_SIZE = MAX_RECEIVED_DATAGRAM;

  UdpBatch();

  // Reads what the kernel holds, up to DATAGRAMS per call, and hands each datagram to `take`
  // until the socket would block or `take` returns false. Returns the error of a failed read.
  std::error_code receive(boost::asio::ip::udp::socket& socket,
                          const std::function<bool(std::span<const std::uint8_t>)>& take);

  // Sends every packet, to `to` when given (a socket that is not connected). A socket that would
  // block drops the rest: QUIC recovers lost packets.
  std::error_code send(boost::asio::ip::udp::socket& socket, const OutgoingPackets& packets,
                       const boost::asio::ip::udp::endpoint* to = nullptr);

 private:
  std::vector<std::uint8_t> buffer_;
};

}  // namespace orvane

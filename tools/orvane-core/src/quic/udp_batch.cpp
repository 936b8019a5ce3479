/*
 * Moves datagrams between a socket and memory in groups, with one message header and one iovec per
 * datagram. Receiving uses fixed slots of a buffer that is allocated once and reused; sending
 * points straight into the packed bytes of the outgoing packets and copies nothing. Both
 * directions retry an interrupted call and treat a socket that would block as a normal end.
 */
#include "quic/udp_batch.hpp"

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>

namespace orvane {

UdpBatch::UdpBatch() : buffer_(DATAGRAMS * DATAGRAM_SIZE) {}

std::error_code UdpBatch::receive(boost::asio::ip::udp::socket& socket,
                                  const std::function<bool(std::span<const std::uint8_t>)>& take) {
  std::array<iovec, DATAGRAMS> iov{};
  std::array<mmsghdr, DATAGRAMS> messages{};
  for (;;) {
    for (std::size_t i = 0; i < DATAGRAMS; ++i) {
      iov[i] = {buffer_.data() + i * DATAGRAM_SIZE, DATAGRAM_SIZE};
      // Reset on every pass, because recvmmsg writes its results into the headers.
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &iov[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int count =
        ::recvmmsg(socket.native_handle(), messages.data(), DATAGRAMS, MSG_DONTWAIT, nullptr);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      // A refused earlier send shows up here on a connected socket: the server is not there.
      return {errno, std::system_category()};
    }
    for (int i = 0; i < count; ++i) {
      const std::span<const std::uint8_t> datagram(buffer_.data() + i * DATAGRAM_SIZE,
                                                   messages[i].msg_len);
      // The span points into the shared buffer, which later reads overwrite, so `take` must copy
      // what it wants to keep. Stopping here also drops the rest of this group, already read from
      // the kernel.
      if (!take(datagram)) return {};
    }
    // A group that is not full means the queue was drained, which saves a call that would only
    // report an empty socket.
    if (static_cast<std::size_t>(count) < DATAGRAMS) return {};
  }
}

std::error_code UdpBatch::send(boost::asio::ip::udp::socket& socket, const OutgoingPackets& packets,
                               const boost::asio::ip::udp::endpoint* to) {
  std::array<iovec, DATAGRAMS> iov{};
  std::array<mmsghdr, DATAGRAMS> messages{};
  std::size_t next = 0;
  std::size_t offset = 0;
  while (next < packets.sizes.size()) {
    // 150 packets go out as groups of 64, 64 and 22 when the kernel takes each group whole.
    const std::size_t batch = std::min(DATAGRAMS, packets.sizes.size() - next);
    std::size_t at = offset;
    for (std::size_t i = 0; i < batch; ++i) {
      iov[i] = {const_cast<std::uint8_t*>(packets.bytes.data() + at), packets.sizes[next + i]};
      at += packets.sizes[next + i];
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &iov[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      if (to != nullptr) {
        messages[i].msg_hdr.msg_name = const_cast<sockaddr*>(to->data());
        messages[i].msg_hdr.msg_namelen = static_cast<socklen_t>(to->size());
      }
    }
    const int sent = ::sendmmsg(socket.native_handle(), messages.data(),
                                static_cast<unsigned>(batch), MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      return {errno, std::system_category()};
    }
    // The kernel may take only part of a group. With sizes 1200, 1200 and 300 and two sent,
    // `offset` grows by 2400 and the next pass starts at the third packet.
    for (int i = 0; i < sent; ++i) offset += packets.sizes[next + static_cast<std::size_t>(i)];
    next += static_cast<std::size_t>(sent);
  }
  return {};
}

}  // namespace orvane

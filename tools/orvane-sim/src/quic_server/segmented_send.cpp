/*
 * Groups packets that lie back to back in one buffer into runs and sends each run as one message
 * of a sendmmsg batch, with a control message that tells the kernel the segment size. The loop
 * advances by the number of runs the kernel took, so a partly accepted batch is rebuilt from the
 * first unsent run. Once segmentation is refused, the sender remembers it and leaves the remaining
 * packets and all later calls to the plain batch.
 */
#include "quic_server/segmented_send.hpp"

#include "quic_server/segment_runs.hpp"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvane::sim {

namespace {

// The kernel's limits for one segmented datagram: 64 segments, and an IP datagram's size.
constexpr std::size_t MAX_SEGMENTS = 64;
constexpr std::size_t MAX_RUN_BYTES = 65000;
// Runs per system call.
constexpr std::size_t RUNS_PER_CALL = 64;

// Room for one UDP_SEGMENT control message, aligned as the cmsghdr written at its start.
struct alignas(cmsghdr) SegmentControl {
  std::array<char, CMSG_SPACE(sizeof(std::uint16_t))> bytes;
};

}  // namespace

std::error_code SegmentedSender::send(boost::asio::ip::udp::socket& socket,
                                      const OutgoingPackets& packets,
                                      const boost::asio::ip::udp::endpoint& to) {
  if (!segmenting_) return plain_.send(socket, packets, &to);
  const std::vector<SegmentRun> runs = segment_runs(packets.sizes, MAX_SEGMENTS, MAX_RUN_BYTES);
  std::vector<std::size_t> offsets(runs.size());
  // Each run starts where the one before it ends: runs of 2900 and 1200 bytes begin at offsets 0
  // and 2900.
  for (std::size_t i = 0, at = 0; i < runs.size(); at += runs[i].bytes, ++i) offsets[i] = at;

  std::array<iovec, RUNS_PER_CALL> iov{};
  std::array<mmsghdr, RUNS_PER_CALL> messages{};
  std::array<SegmentControl, RUNS_PER_CALL> controls{};
  std::size_t next = 0;
  while (next < runs.size()) {
    const std::size_t batch = std::min(RUNS_PER_CALL, runs.size() - next);
    for (std::size_t i = 0; i < batch; ++i) {
      const SegmentRun& run = runs[next + i];
      iov[i] = {const_cast<std::uint8_t*>(packets.bytes.data() + offsets[next + i]), run.bytes};
      // Clears what an earlier pass left in this slot, so that a run of one packet does not
      // inherit a control message.
      messages[i] = {};
      msghdr& header = messages[i].msg_hdr;
      header.msg_iov = &iov[i];
      header.msg_iovlen = 1;
      header.msg_name = const_cast<sockaddr*>(to.data());
      header.msg_namelen = static_cast<socklen_t>(to.size());
      if (run.count > 1) {
        header.msg_control = controls[i].bytes.data();
        header.msg_controllen = controls[i].bytes.size();
        cmsghdr* control = CMSG_FIRSTHDR(&header);
        control->cmsg_level = SOL_UDP;
        control->cmsg_type = UDP_SEGMENT;
        control->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        // The size fits in 16 bits, since a run of several packets holds at most MAX_RUN_BYTES in
        // all.
        const auto size = static_cast<std::uint16_t>(run.segment_size);
        std::memcpy(CMSG_DATA(control), &size, sizeof size);
      }
    }
    const int sent = ::sendmmsg(socket.native_handle(), messages.data(),
                                static_cast<unsigned>(batch), MSG_DONTWAIT);
    // sendmmsg reports an error only when its first message fails, so errno belongs to runs[next].
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      // Only a segmented datagram can be refused for its segmentation.
      if (runs[next].count > 1 && (errno == EIO || errno == EINVAL || errno == ENOPROTOOPT)) {
        // No segmentation here: what is left goes one packet at a time, as from now on.
        segmenting_ = false;
        // Earlier runs have already gone out, so the copy begins at the refused run, with bytes
        // and sizes cut at the same packet.
        OutgoingPackets rest;
        const std::size_t first = runs[next].first;
        rest.bytes.assign(packets.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[next]),
                          packets.bytes.end());
        rest.sizes.assign(packets.sizes.begin() + static_cast<std::ptrdiff_t>(first),
                          packets.sizes.end());
        return plain_.send(socket, rest, &to);
      }
      return {errno, std::system_category()};
    }
    next += static_cast<std::size_t>(sent);
  }
  return {};
}

}  // namespace orvane::sim

/*
 * Cuts one length-prefixed message out of a byte stream and builds the same framing for sending. A
 * framer serves a single message: once it is complete or too large, `take` accepts nothing more,
 * and the next message needs a fresh object.
 */
#include "quic/message_framer.hpp"

#include "quic/protocol.hpp"

#include <algorithm>

namespace orvane {

namespace {
// The payload buffer grows with what arrives rather than with what the prefix claims.
constexpr std::size_t MAX_UPFRONT_RESERVE = std::size_t{64} * 1024;
}  // namespace

std::size_t MessageFramer::take(std::string_view bytes) {
  std::size_t used = 0;
  if (state_ == State::length) {
    const std::size_t n = std::min(bytes.size(), sizeof prefix_ - prefix_size_);
    std::copy_n(bytes.data(), n, prefix_ + prefix_size_);
    prefix_size_ += n;
    used += n;
    if (prefix_size_ < sizeof prefix_) return used;
    // Each byte is widened before the shift so that a high first byte cannot reach int's sign bit;
    // 00 00 01 02 gives 258.
    length_ = (std::uint32_t{prefix_[0]} << 24) | (std::uint32_t{prefix_[1]} << 16) |
              (std::uint32_t{prefix_[2]} << 8) | std::uint32_t{prefix_[3]};
    if (length_ > MAX_QUIC_PAYLOAD) {
      state_ = State::too_large;
      return used;
    }
    payload_.reserve(std::min<std::size_t>(length_, MAX_UPFRONT_RESERVE));
    state_ = State::payload;
  }
  // Not an else: payload may follow the prefix in the same piece, and a length of 0 must reach
  // complete in this call.
  if (state_ == State::payload) {
    const std::size_t n = std::min(bytes.size() - used, length_ - payload_.size());
    payload_.append(bytes.data() + used, n);
    used += n;
    if (payload_.size() == length_) state_ = State::complete;
  }
  return used;
}

std::string framed_message(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(payload);
  return out;
}

}  // namespace orvane

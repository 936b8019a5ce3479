#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// One message of a unidirectional stream: a 4-byte big-endian length, then that many bytes.
// Bytes arrive in pieces of any size; what follows the message is not taken.
class MessageFramer {
 public:
  enum class State {
    length,     // fewer than 4 length bytes so far
    payload,    // the length is known, payload bytes are missing
    complete,   // the whole payload is here
    too_large,  // the length is over MAX_QUIC_PAYLOAD; nothing more is taken
  };

  // Takes what the message still needs from the front of `bytes`; returns how many it took.
  std::size_t take(std::string_view bytes);

  // Whether the stream may end now without losing the message.
  bool done() const { return state_ == State::complete || state_ == State::too_large; }

  State state() const { return state_; }
  // The length read from the prefix, once it is known.
  std::uint32_t declared_length() const { return length_; }
  // The payload, when complete.
  std::string_view payload() const { return payload_; }
  std::string take_payload() { return std::move(payload_); }

 private:
  State state_ = State::length;
  unsigned char prefix_[4] = {};
  std::size_t prefix_size_ = 0;
  std::uint32_t length_ = 0;
  std::string payload_;
};

// The payload with its 4-byte big-endian length before it, as a server sends it on a stream.
std::string framed_message(std::string_view payload);

}  // namespace orvane

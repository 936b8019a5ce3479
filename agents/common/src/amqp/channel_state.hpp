#pragma once

#include <atomic>
#include <cstdint>

namespace tessaline_common::amqp {

// What every holder of a channel may read without asking the owner: its number and whether it
// is still open. Only the connection's owner clears `open`.
struct ChannelState {
  explicit ChannelState(std::uint16_t channel_id) : id(channel_id) {}
  const std::uint16_t id;
  std::atomic<bool> open{true};
};

}  // namespace tessaline_common::amqp

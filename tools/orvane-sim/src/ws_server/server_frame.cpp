#include "ws_server/server_frame.hpp"

#include <cstdint>

namespace orvane::sim {

void append_text_frame(std::string& out, std::string_view payload) {
  constexpr unsigned char FIN_TEXT = 0x81;
  constexpr std::uint64_t SHORT_LIMIT = 125;
  constexpr std::uint64_t MEDIUM_LIMIT = 0xFFFF;
  const std::uint64_t size = payload.size();
  out += static_cast<char>(FIN_TEXT);
  // The length takes 7 bits, or the marker 126 and 16 bits, or 127 and 64 bits, in network order.
  int length_bytes = 0;
  if (size <= SHORT_LIMIT) {
    out += static_cast<char>(size);
  } else if (size <= MEDIUM_LIMIT) {
    out += static_cast<char>(126);
    length_bytes = 2;
  } else {
    out += static_cast<char>(127);
    length_bytes = 8;
  }
  for (int i = length_bytes - 1; i >= 0; --i) {
    out += static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  out += payload;
}

}  // namespace orvane::sim

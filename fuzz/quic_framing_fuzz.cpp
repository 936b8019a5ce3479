// One unidirectional stream's bytes through the message framer as the read loop feeds it: the
// bytes that arrived are offered, what the framer took is dropped, until the message is done or
// the stream ends. Whole, split in two (see cut_positions.hpp), or byte by byte, the outcome is
// the same and is what the 4-byte big-endian length says: the payload after it, a refusal over
// MAX_QUIC_PAYLOAD, or a message cut short.
#include "cut_positions.hpp"
#include "fuzz_check.hpp"
#include "quic/message_framer.hpp"
#include "quic/protocol.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using State = orvane::MessageFramer::State;

struct Outcome {
  State state = State::length;
  std::uint32_t length = 0;  // once the prefix is complete
  std::string payload;
  std::size_t taken = 0;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

using fuzz::check;

// The stream arriving in pieces that end at `cuts` (ascending, within the wire).
Outcome read_stream(std::string_view wire, std::span<const std::size_t> cuts) {
  orvane::MessageFramer framer;
  std::string received;
  std::size_t start = 0;
  std::size_t taken = 0;
  auto offer = [&](std::size_t end) {
    received.append(wire.substr(start, end - start));
    start = end;
    const std::size_t used = framer.take(received);
    check(used <= received.size());
    received.erase(0, used);
    taken += used;
    return framer.done();
  };
  bool done = false;
  for (const std::size_t cut : cuts) {
    if ((done = offer(cut))) break;
  }
  if (!done) offer(wire.size());
  const std::uint32_t length = framer.state() == State::length ? 0 : framer.declared_length();
  return {framer.state(), length, framer.take_payload(), taken};
}

Outcome expected(std::string_view wire) {
  if (wire.size() < 4) return {State::length, 0, "", wire.size()};
  const auto byte = [&](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(wire[i])};
  };
  const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (length > orvane::MAX_QUIC_PAYLOAD) return {State::too_large, length, "", 4};
  const std::string_view rest = wire.substr(4);
  if (rest.size() < length) return {State::payload, length, std::string(rest), wire.size()};
  return {State::complete, length, std::string(rest.substr(0, length)), 4 + std::size_t{length}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view wire(reinterpret_cast<const char*>(data), size);
  const Outcome want = expected(wire);
  check(read_stream(wire, {}) == want);
  std::vector<std::size_t> every_byte;
  for (const std::size_t cut : fuzz::cut_positions(size, {4, want.taken})) {
    const std::size_t cuts[] = {cut};
    check(read_stream(wire, cuts) == want);
  }
  for (std::size_t cut = 1; cut < size; ++cut) every_byte.push_back(cut);
  check(read_stream(wire, every_byte) == want);
  return 0;
}

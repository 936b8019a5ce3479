/*
 * Feeds length-prefixed messages to MessageFramer in pieces of several sizes and checks the state
 * it ends in, the length it read, the payload and how many bytes it took. On the wire a message is
 * a four-byte big-endian length followed by the payload. The table builds that length by hand with
 * prefix, so it does not lean on framed_message, which gets a round trip of its own at the end.
 */
#include "quic/message_framer.hpp"
#include "quic/protocol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvane {
namespace {

// Each cast keeps the low eight bits of the shifted value: 0x102 gives the bytes 00 01 02 after a
// first 00.
std::string prefix(std::uint32_t length) {
  return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
}

struct Framed {
  MessageFramer::State state;
  std::uint32_t length;
  std::string payload;
  std::size_t taken;  // bytes of the wire the framer took
};

// Feeds `wire` in pieces of `piece` bytes until the framer is done or the wire runs out, as the
// read loop does with the data of one stream.
Framed frame_in_pieces(std::string_view wire, std::size_t piece) {
  MessageFramer framer;
  std::size_t taken = 0;
  while (taken < wire.size() && !framer.done()) {
    const std::string_view chunk = wire.substr(taken, piece);
    const std::size_t used = framer.take(chunk);
    taken += used;
    if (used < chunk.size()) break;  // the message is complete; the rest stays unread
  }
  // A braced list is evaluated left to right, so the state and the length are read before the
  // payload is taken out.
  return {framer.state(), framer.declared_length(), framer.take_payload(), taken};
}

struct FrameCase {
  std::string name;
  std::string wire;
  MessageFramer::State state;
  std::uint32_t length;
  std::string payload;
  std::size_t taken;
};

TEST(QuicMessageFramer, ReadsLengthAndPayloadOverAnySplit) {
  using State = MessageFramer::State;
  const std::string alert = R"({"type":"Ping"})";
  const std::string largest(MAX_QUIC_PAYLOAD, 'x');
  // The payload of the first case is 15 bytes, so 4 + 15 = 19 are taken. A length over the limit
  // is refused from the prefix alone, which is why those cases take 4 bytes although more may
  // follow.
  const FrameCase cases[] = {
      {"one message", prefix(15) + alert, State::complete, 15, alert, 19},
      {"trailing bytes not taken", prefix(15) + alert + "junk", State::complete, 15, alert, 19},
      {"length 0", prefix(0) + "after", State::complete, 0, "", 4},
      {"length 1000000", prefix(MAX_QUIC_PAYLOAD) + largest, State::complete, MAX_QUIC_PAYLOAD,
       largest, 4 + MAX_QUIC_PAYLOAD},
      {"length 1000001", prefix(MAX_QUIC_PAYLOAD + 1) + "x", State::too_large, MAX_QUIC_PAYLOAD + 1,
       "", 4},
      {"largest length", prefix(0xFFFFFFFF), State::too_large, 0xFFFFFFFF, "", 4},
      {"big-endian", prefix(0x00000102) + std::string(0x102, 'y'), State::complete, 0x102,
       std::string(0x102, 'y'), 4 + 0x102},
      {"ends inside the length", prefix(15).substr(0, 3), State::length, 0, "", 3},
      {"ends inside the payload", prefix(15) + alert.substr(0, 7), State::payload, 15,
       alert.substr(0, 7), 11},
  };
  for (const auto& c : cases) {
    // Pieces of 1 and 2 split the length itself, 5 carries the length and one payload byte
    // together, and the last size hands over the whole wire at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{65536}, c.wire.size()}) {
      if (piece == 1 && c.wire.size() > 100000) continue;  // a million calls add nothing
      const Framed framed = frame_in_pieces(c.wire, piece);
      EXPECT_EQ(framed.state, c.state) << c.name << " in pieces of " << piece;
      // With fewer than four bytes read there is no length to compare yet.
      if (c.state != State::length) {
        EXPECT_EQ(framed.length, c.length) << c.name;
      }
      EXPECT_EQ(framed.payload, c.payload) << c.name << " in pieces of " << piece;
      EXPECT_EQ(framed.taken, c.taken) << c.name << " in pieces of " << piece;
    }
  }
}

TEST(QuicMessageFramer, TakesNothingOnceDone) {
  MessageFramer framer;
  const std::string wire = prefix(2) + "ab";
  EXPECT_EQ(framer.take(wire), wire.size());
  ASSERT_TRUE(framer.done());
  EXPECT_EQ(framer.take("more"), 0U);
  EXPECT_EQ(framer.payload(), "ab");

  MessageFramer refused;
  EXPECT_EQ(refused.take(prefix(MAX_QUIC_PAYLOAD + 1) + "x"), 4U);
  ASSERT_TRUE(refused.done());
  EXPECT_EQ(refused.take("x"), 0U);
}

}  // namespace
TEST(QuicMessageFramer, ReadsBackWhatFramedMessageWrites) {
  // 0x10203 has different values in its three low bytes, so a wrong byte order in the written
  // length would show.
  for (const std::string& payload :
       {std::string(), std::string("{\"type\":\"Ping\"}"), std::string(0x10203, 'z')}) {
    const std::string wire = framed_message(payload);
    EXPECT_EQ(wire.size(), payload.size() + 4);
    const Framed framed = frame_in_pieces(wire, 3);
    EXPECT_EQ(framed.state, MessageFramer::State::complete);
    EXPECT_EQ(framed.payload, payload);
  }
}

}  // namespace orvane

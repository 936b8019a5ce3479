/*
 * Checks that the text script for the simulator's QUIC streams becomes the right list of steps.
 * Each test hands text to parse_quic_script and compares the steps' kind, bytes and end flag, or
 * the exact error message. Nothing is sent: the parser is tried alone, without a connection.
 */
#include "quic_server/quic_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::sim {
namespace {

struct StepCase {
  std::string line;
  std::string bytes;
  bool fin;
};

TEST(QuicScript, EachLineIsOneStreamOfTheGivenBytes) {
  // Numbers and lengths are four bytes, highest first: 258 is 0x0102, hence 00 00 01 02, and the
  // 15 bytes of the Ping text give 0x0f. Such strings need an explicit length, as a plain literal
  // would end at its first zero byte.
  const StepCase cases[] = {
      {"u32:0", std::string("\0\0\0\0", 4), true},
      {"u32:258 text:ab", std::string("\0\0\x01\x02", 4) + "ab", true},
      {"hex:c328ff", "\xc3\x28\xff", true},
      {"fill:3 nofin", "xxx", false},
      {"frame:{\"type\":\"Ping\"}", std::string("\0\0\0\x0f", 4) + "{\"type\":\"Ping\"}", true},
      {"message {\"a\": 1}", std::string("\0\0\0\x08", 4) + "{\"a\": 1}", true},
  };
  for (const auto& c : cases) {
    auto steps = parse_quic_script(c.line + "\n");
    ASSERT_TRUE(steps) << c.line << ": " << steps.error().message();
    ASSERT_EQ(steps->size(), 1U) << c.line;
    EXPECT_EQ((*steps)[0].kind, ScriptStep::Kind::stream) << c.line;
    EXPECT_EQ((*steps)[0].bytes, c.bytes) << c.line;
    EXPECT_EQ((*steps)[0].fin, c.fin) << c.line;
  }
}

TEST(QuicScript, SkipsCommentsAndBlankLinesAndReadsTheClose) {
  auto steps = parse_quic_script("# a comment\n\nfill:1\nclose\n");
  ASSERT_TRUE(steps) << steps.error().message();
  ASSERT_EQ(steps->size(), 2U);
  EXPECT_EQ((*steps)[0].bytes, "x");
  EXPECT_EQ((*steps)[1].kind, ScriptStep::Kind::close);
}

TEST(QuicScript, RefusesWhatItCannotRead) {
  // 4294967296 is 2^32, one more than four bytes can hold.
  const std::pair<std::string, std::string> cases[] = {
      {"u32:x", "bad number in u32:x"},   {"u32:4294967296", "bad number in u32:4294967296"},
      {"hex:abc", "odd hex in hex:abc"},  {"hex:zz", "bad hex in hex:zz"},
      {"size:3", "unknown token size:3"},
  };
  for (const auto& [line, message] : cases) {
    auto steps = parse_quic_script(line);
    ASSERT_FALSE(steps) << line;
    EXPECT_EQ(steps.error().message(), message) << line;
  }
}

}  // namespace
}  // namespace orvane::sim

/*
 * Checks that the server's reply to authentication is read as one line, however the stream cuts it
 * up. A helper feeds a reader chunk by chunk and records the outcome, which a table compares for
 * several chunk sizes. The remaining tests cover the error for a stream that fails and the search
 * for the word that means success.
 */
#include "quic/response_line.hpp"
#include "quic/protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane {
namespace {

// Feeds `wire` in pieces of `piece` bytes until the line is complete or fails. Returns the line or
// the error text, and how many bytes were left unread after the line.
struct Fed {
  bool complete = false;
  std::string line_or_error;
  std::size_t left = 0;
};

// The reader shortens the chunk by what it used, and the difference is removed from the wire. With
// "first\nsecond\n" in pieces of 3, the second piece "st\n" ends the line and 7 bytes are left.
// The piece size must be above zero, or the wire would never shrink.
Fed feed_in_pieces(std::string_view wire, std::size_t piece) {
  ResponseLine reader;
  Fed fed;
  while (!wire.empty()) {
    std::string_view chunk = wire.substr(0, piece);
    const std::size_t before = chunk.size();
    auto taken = reader.take(chunk);
    wire.remove_prefix(before - chunk.size());
    if (!taken) {
      fed.line_or_error = std::string(taken.error().message());
      return fed;
    }
    if (*taken) {
      fed.complete = true;
      fed.left = wire.size();
      // Taking the line can still fail after the line feed was found: invalid UTF-8 is reported
      // here, with the line already counted as complete.
      auto line = std::move(reader).line();
      fed.line_or_error = line ? *line : std::string(line.error().message());
      return fed;
    }
  }
  return fed;
}

struct LineCase {
  std::string name;
  std::string wire;
  bool complete;
  std::string line_or_error;
  std::size_t left;
};

TEST(QuicResponseLine, ReadsOneLineWhateverThePieces) {
  // The limit does not count the line feed: 4096 bytes and a feed pass, while the 4097th byte
  // fails at once, without waiting for a feed.
  const std::string longest(MAX_AUTH_RESPONSE, 'a');
  const LineCase cases[] = {
      {"ok", "{\"status\":\"ok\"}\n", true, "{\"status\":\"ok\"}", 0},
      {"stops at the first feed", "first\nsecond\n", true, "first", 7},
      {"empty line", "\nrest", true, "", 4},
      {"4096 bytes", longest + "\n", true, longest, 0},
      {"4097 bytes", longest + "b", false, "Response too large", 0},
      {"4097 bytes then a feed", longest + "b\n", false, "Response too large", 0},
      {"invalid UTF-8", "{\"ok\"\xff}\n", true, "invalid UTF-8 sequence", 0},
      {"UTF-8 kept", "caf\xc3\xa9 \"ok\"\n", true, "caf\xc3\xa9 \"ok\"", 0},
      {"no feed yet", "{\"status\":", false, "", 0},
  };
  for (const auto& c : cases) {
    // Pieces of 1 split the two bytes of the accented letter, pieces of 4096 leave the feed of the
    // longest line alone in a second piece, and 100000 gives each wire whole.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{100000}}) {
      const Fed fed = feed_in_pieces(c.wire, piece);
      EXPECT_EQ(fed.complete, c.complete) << c.name << " in pieces of " << piece;
      EXPECT_EQ(fed.line_or_error, c.line_or_error) << c.name << " in pieces of " << piece;
      EXPECT_EQ(fed.left, c.left) << c.name << " in pieces of " << piece;
    }
  }
}

TEST(QuicResponseLine, AStreamThatEndsEarlyNamesTheStreamError) {
  EXPECT_EQ(ResponseLine::stream_failed("stream ended").message(),
            "read_line failed: stream ended");
}

TEST(QuicResponseLine, AcceptsOnlyTheQuotedLowerCaseWord) {
  // The quotes are part of what is searched for, so the word counts as a key, a value or the whole
  // line, but not unquoted or as the start of "okay".
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"status":"ok"})", true},
      {R"({"ok":true})", true},
      {R"("ok")", true},
      {R"({"status":"OK"})", false},
      {R"({"status":ok})", false},
      {R"({"status":"okay"})", false},
      {"", false},
  };
  for (const auto& [line, accepted] : cases) EXPECT_EQ(auth_accepted(line), accepted) << line;
}

}  // namespace
}  // namespace orvane

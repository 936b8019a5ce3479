/*
 * Checks the authentication request and the fixed pong, first byte for byte and then by parsing
 * them back as JSON, so that both the exact wire form and the meaning of the fields are pinned.
 */
#include "quic/auth_request.hpp"
#include "quic/protocol.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(QuicAuthRequest, OrdinaryKeysGiveTheTemplatesBytes) {
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {"k-123_ABC", "{\"action\":\"auth\",\"api_key\":\"k-123_ABC\"}\n"},
      {std::nullopt, "{\"action\":\"auth\",\"api_key\":\"\"}\n"},
      {"", "{\"action\":\"auth\",\"api_key\":\"\"}\n"},
      {"cl\xc3\xa9", "{\"action\":\"auth\",\"api_key\":\"cl\xc3\xa9\"}\n"},
  };
  for (const auto& [key, bytes] : cases) {
    EXPECT_EQ(auth_request(key), bytes) << key.value_or("(none)");
  }
}

// A key is data: whatever it holds, the request has exactly the two fields and carries the key.
TEST(QuicAuthRequest, AKeyCannotAddFields) {
  // The NUL is appended separately because a string built from a literal would stop at it.
  const std::string keys[] = {
      R"(x","admin":true,"y":")",
      R"(back\slash)",
      R"(\",\"admin\":true)",
      std::string("line\nfeed\ttab\x01\x1f") + std::string(1, '\0'),
      "\"",
      "\\",
  };
  for (const auto& key : keys) {
    const std::string request = auth_request(key);
    ASSERT_TRUE(request.ends_with("\n")) << key;
    // The first line feed must be the last byte, so one inside the key has to be escaped.
    EXPECT_EQ(request.find('\n'), request.size() - 1) << "one line only: " << key;
    const auto json = nlohmann::json::parse(request.substr(0, request.size() - 1));
    ASSERT_TRUE(json.is_object()) << key;
    EXPECT_EQ(json.size(), 2U) << request;
    EXPECT_EQ(json.at("action"), "auth") << request;
    EXPECT_EQ(json.at("api_key"), key) << request;
  }
}

TEST(QuicAuthRequest, ThePongIsEighteenBytesEndedByALineFeed) {
  EXPECT_EQ(QUIC_PONG, std::string_view("{\"action\":\"pong\"}\n", 18));
  const auto json = nlohmann::json::parse(QUIC_PONG.substr(0, QUIC_PONG.size() - 1));
  EXPECT_EQ(json, nlohmann::json({{"action", "pong"}}));
}

}  // namespace
}  // namespace orvane

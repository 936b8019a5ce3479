#include "amqp/uri.hpp"

#include <gtest/gtest.h>

namespace tessaline_common::amqp {
namespace {

struct UriCase {
  const char* text;
  AmqpUri expected;
};

TEST(ParseAmqpUri, PartsDefaultsAndVhosts) {
  const UriCase cases[] = {
      {"amqp://localhost", {false, "localhost", 5672, "guest", "guest", "/"}},
      // A lone "/" is the default vhost, as users expect, not the empty one.
      {"amqp://localhost/", {false, "localhost", 5672, "guest", "guest", "/"}},
      {"amqp://host/%2f", {false, "host", 5672, "guest", "guest", "/"}},
      {"amqp://host/prod", {false, "host", 5672, "guest", "guest", "prod"}},
      {"amqp://u:p%40ss@10.0.0.1:5673/a%2Fb", {false, "10.0.0.1", 5673, "u", "p@ss", "a/b"}},
      {"amqp://user@host", {false, "host", 5672, "user", "guest", "/"}},
      {"amqp://user:@host", {false, "host", 5672, "user", "", "/"}},
      {"amqps://broker.example:443", {true, "broker.example", 443, "guest", "guest", "/"}},
      {"amqps://broker.example", {true, "broker.example", 5671, "guest", "guest", "/"}},
      {"amqp://[::1]:5672", {false, "::1", 5672, "guest", "guest", "/"}},
      // Dot segments are names like any other, not path steps.
      {"amqp://h/.", {false, "h", 5672, "guest", "guest", "."}},
      {"amqp://h/%2e%2e", {false, "h", 5672, "guest", "guest", ".."}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_amqp_uri(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseAmqpUri, RefusalsNeverShowThePassword) {
  const char* refused[] = {
      "http://u:secret@host/",
      "amqp://u:secret@host:0",
      "amqp://u:secret@host:99999",
      "amqp://u:secret@host/a/b",
      "amqp://u:secret@host/?x=1",
      // A second "@" must not make the text between the two the host.
      "amqp://u:secret@h@st",
      "amqp://u:secret@host@other:5672/vh",
      // Not the empty vhost: "./" is no single segment.
      "amqp://u:secret@host/./",
      // The scheme forgotten: "u" is then taken for one, and the whole text shown in the refusal.
      "u:secret@host:5672",
  };
  for (const char* text : refused) {
    const auto parsed = parse_amqp_uri(text);
    ASSERT_FALSE(parsed) << text;
    const CommonError refusal = parsed.error();
    EXPECT_EQ(refusal.message().find("secret"), std::string::npos) << refusal.message();
    EXPECT_TRUE(refusal.message().starts_with("invalid AMQP URL")) << refusal.message();
    EXPECT_EQ(refusal.kind(), CommonError::Kind::ConfigError);
  }
}

TEST(MaskPassword, ReplacesOnlyThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"amqp://guest:guest@localhost:5672/", "amqp://guest:****@localhost:5672/"},
      {"amqps://u:p@ss@host/vh", "amqps://u:****@host/vh"},  // the last "@" ends it
      {"amqp://u:p%40ss@host", "amqp://u:****@host"},
      {"amqp://user@host:5672", "amqp://user@host:5672"},
      {"amqp://host:5672/a@b", "amqp://host:5672/a@b"},  // an "@" in the path is no userinfo
      {"amqp://localhost", "amqp://localhost"},
      {"amqp://u:p@ss:w@rd@host/v", "amqp://u:****@host/v"},
      {"amqp://u:@host", "amqp://u:****@host"},  // an empty password is masked all the same
      {"amqp://host/path@x:y", "amqp://host/path@x:y"},
      // A setting written without its scheme is still a login: its password is hidden too.
      {"guest:secret@host:5672", "guest:****@host:5672"},
      {"no scheme:x@y", "no scheme:****@y"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mask_password(in), out) << in;
}

}  // namespace
}  // namespace tessaline_common::amqp

/*
 * Checks the texts, wrapped causes and broker reply codes of CommonError values, built in memory
 * with no broker or connection. Kinds made from plain text have no source, while the IO,
 * serialization and TOML kinds keep the original exception reachable through source(). A reply
 * code is a separate number beside the message, with 0 for none, so callers need not parse it out
 * of the text.
 */
#include "error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

namespace tessaline_common {
namespace {

using Kind = CommonError::Kind;

struct DisplayCase {
  CommonError error;
  const char* display;
  const char* debug;
};

TEST(CommonError, DisplayAndDebugTextsOfTheTextKinds) {
  const DisplayCase cases[] = {
      {CommonError::config("x"), "Configuration error: x", "ConfigError(\"x\")"},
      {CommonError::rabbitmq(""), "RabbitMQ error: ", "RabbitMQError(\"\")"},
      {CommonError::websocket("w"), "WebSocket error: w", "WebSocketError(\"w\")"},
      {CommonError::async("a"), "Async error: a", "AsyncError(\"a\")"},
      {CommonError::health_check("h"), "Health check failed: h", "HealthCheckError(\"h\")"},
      {CommonError::processing("p"), "Message processing error: p", "ProcessingError(\"p\")"},
      {CommonError::channel("c"), "Channel error: c", "ChannelError(\"c\")"},
      {CommonError::other("o"), "Unknown error: o", "Other(\"o\")"},
      {CommonError::rabbitmq("say \"hi\"\n"), "RabbitMQ error: say \"hi\"\n",
       "RabbitMQError(\"say \\\"hi\\\"\\n\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    // Display passes the message through raw, while debug quotes and escapes it: the last case
    // holds a real newline, which debug must show as a backslash followed by n.
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.source(), nullptr) << c.display;
  }
}

TEST(CommonError, WrappingKindsShowAndExposeTheWrappedError) {
  const auto io = CommonError::io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(io.kind(), Kind::IoError);
  EXPECT_EQ(io.display(), "IO error: No such file or directory");
  // The cast succeeds only if the wrapped object keeps its dynamic type; a copy sliced to
  // std::exception would give null here.
  const auto* source = dynamic_cast<const std::system_error*>(io.source());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->code(), std::errc::no_such_file_or_directory);

  const auto json = CommonError::serialization(std::invalid_argument("missing field `id`"));
  EXPECT_EQ(json.display(), "Serialization error: missing field `id`");
  ASSERT_NE(dynamic_cast<const std::invalid_argument*>(json.source()), nullptr);

  const auto toml = CommonError::toml(std::runtime_error("expected '='"));
  EXPECT_EQ(toml.display(), "TOML parse error: expected '='");
  EXPECT_STREQ(toml.source()->what(), "expected '='");

  // A copy shares the wrapped error and can travel to another thread.
  const std::exception* seen = nullptr;
  // The join orders the thread's write to seen before the read below. Equal addresses prove
  // sharing, since a deep copy would have its own exception, and io keeps the object alive after
  // the thread's copy is gone.
  std::thread([copy = io, &seen] { seen = copy.source(); }).join();
  EXPECT_EQ(seen, io.source());
}

// The broker's reply code travels with the error and through every wrap made from it; the texts
// stay what they were.
TEST(CommonError, TheBrokersReplyCodeTravelsThroughWraps) {
  const auto refused = CommonError::rabbitmq("channel closed by the broker: 404 NOT_FOUND", 404);
  EXPECT_EQ(refused.kind(), Kind::RabbitMQError);
  EXPECT_EQ(refused.reply_code(), 404);
  EXPECT_EQ(refused.display(), "RabbitMQ error: channel closed by the broker: 404 NOT_FOUND");
  EXPECT_EQ(refused.debug(), "RabbitMQError(\"channel closed by the broker: 404 NOT_FOUND\")");

  // No number is passed here, so the 404 checked below can only come from the refused error given
  // as second argument.
  const auto wrapped = CommonError::rabbitmq(
      "Failed to start consuming: " + std::string(refused.message()), refused);
  EXPECT_EQ(wrapped.reply_code(), 404);
  EXPECT_EQ(wrapped.message(),
            "Failed to start consuming: channel closed by the broker: 404 "
            "NOT_FOUND");
  // A second level of wrapping: 404 passes from refused to wrapped to this one.
  EXPECT_EQ(CommonError::rabbitmq("outer", wrapped).reply_code(), 404);

  // No close of the broker's: no code, and none passed on.
  const auto lost = CommonError::rabbitmq("connection is closed");
  EXPECT_EQ(lost.reply_code(), 0);
  EXPECT_EQ(CommonError::rabbitmq("Failed to create channel: lost", lost).reply_code(), 0);
  EXPECT_EQ(CommonError::config("x").reply_code(), 0);
  EXPECT_EQ(CommonError().reply_code(), 0);
}

TEST(CommonError, KindsKeepTheirDeclaredOrder) {
  // The numeric values are pinned, so a kind inserted before Other shifts it from 10 and fails
  // here.
  EXPECT_EQ(static_cast<int>(Kind::ConfigError), 0);
  EXPECT_EQ(static_cast<int>(Kind::SerializationError), 3);
  EXPECT_EQ(static_cast<int>(Kind::Other), 10);
  EXPECT_EQ(kind_name(Kind::IoError), "IoError");
}

}  // namespace
}  // namespace tessaline_common

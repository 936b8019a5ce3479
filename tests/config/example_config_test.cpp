// The example configuration shipped with the package: it must load, it must say what the defaults
// really are, and its commented-out keys must be real keys.
#include "config/config.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

namespace orvane {

// Readable failures: which value differs, not a dump of bytes.
void PrintTo(const AgentConfig& c, std::ostream* os) {
  *os << fmt::format("{{id={:?}, log_level={:?}}}", c.id, c.log_level);
}
void PrintTo(const ConnectionConfig& c, std::ostream* os) {
  const auto show = [](const std::optional<std::string>& v) {
    return v ? fmt::format("{:?}", *v) : std::string("unset");
  };
  *os << fmt::format("{{websocket_url={}, quic_url={}, protocol={}, api_key={}}}",
                     show(c.websocket_url), show(c.quic_url), show(c.protocol), show(c.api_key));
}
void PrintTo(const RabbitMQConfig& c, std::ostream* os) {
  *os << fmt::format("{{url={:?}, alerts_exchange={:?}, prefetch_count={}}}", c.url,
                     c.alerts_exchange, c.prefetch_count);
}
void PrintTo(const DisplayConfig& c, std::ostream* os) {
  *os << fmt::format(
      "{{max_alerts={}, min_tier={:?}, audio_alerts={}, update_interval_ms={}, display_lines={}, "
      "display_mode={}, always_on_top={}, watchlist={}, notify={}, color={}, copy={}, "
      "copy_command={}, symbol_url={:?}, columns={}}}",
      c.max_alerts, c.min_tier, c.audio_alerts, c.update_interval_ms, c.display_lines,
      display_mode_name(c.display_mode), c.always_on_top, c.watchlist.size(),
      static_cast<int>(c.notify), static_cast<int>(c.color), static_cast<int>(c.copy),
      c.copy_command.size(), c.symbol_url, c.columns.size());
}

namespace {

const std::string EXAMPLE_PATH = ORVANE_SOURCE_DIR "/orvane.toml.example";

// A file that cannot be opened gives an empty string, not an error. The tests that call this fail
// all the same: the uncommented copy then equals it, and the key count stays 0.
std::string read_example() {
  std::ifstream in(EXAMPLE_PATH);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a file that leaves every key out gets.
Config defaults() {
  // Both section headers are present but hold no keys, so the values are the parser's own
  // defaults. If the parse fails, the test is marked failed and a default-constructed Config lets
  // the caller go on.
  auto config = Config::parse("[agent]\n[display]\n");
  EXPECT_TRUE(config) << config.error().report();
  return config ? *config : Config{};
}

void expect_same(const Config& actual, const Config& expected) {
  EXPECT_EQ(actual.agent, expected.agent);
  EXPECT_EQ(actual.connection, expected.connection);
  EXPECT_EQ(actual.rabbitmq, expected.rabbitmq);
  EXPECT_EQ(actual.display, expected.display);
}

TEST(ExampleConfig, LoadsAsTheDefaults) {
  const auto config = Config::load(EXAMPLE_PATH);
  ASSERT_TRUE(config) << config.error().report();
  expect_same(*config, defaults());
}

// Unknown keys are ignored, so a misspelt example key would go unnoticed unless it is switched on.
TEST(ExampleConfig, CommentedOutKeysSetEveryConnectionKey) {
  std::istringstream lines(read_example());
  const std::regex commented_key(R"(^# ([a-z_]+ = .*))");
  std::string uncommented, line;
  while (std::getline(lines, line)) {
    uncommented += std::regex_replace(line, commented_key, "$1") + "\n";
  }
  ASSERT_NE(uncommented, read_example()) << "no commented-out key in " << EXAMPLE_PATH;
  const test::TempDir dir;
  const auto config = Config::load(dir.write("orvane.toml", uncommented));
  ASSERT_TRUE(config) << config.error().report();
  EXPECT_TRUE(config->connection.websocket_url);
  EXPECT_TRUE(config->connection.quic_url);
  EXPECT_TRUE(config->connection.protocol);
  EXPECT_TRUE(config->connection.api_key);

  // The example's columns line shows a choice of columns (the default is no choice at all).
  EXPECT_FALSE(config->display.columns.empty());

  Config expected = defaults();
  expected.connection = config->connection;
  expected.display.columns = config->display.columns;
  // And a history stream.
  EXPECT_TRUE(config->rabbitmq.history_stream);
  expected.rabbitmq.history_stream = config->rabbitmq.history_stream;
  expect_same(*config, expected);
}

TEST(ExampleConfig, EveryKeyHasACommentRightAboveIt) {
  std::istringstream lines(read_example());
  const std::regex key_line(R"(^(# )?[a-z_]+ = .*)");
  std::string line, previous;
  int keys = 0;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, key_line)) {
      ++keys;
      // The line above must be prose: a blank line, another key or a commented-out key does not
      // count, and a key on the first line fails because previous is still empty.
      EXPECT_TRUE(previous.starts_with("# ") && !std::regex_match(previous, key_line))
          << "no comment above: " << line;
    }
    previous = line;
  }
  // Without this, an empty or unreadable file would pass with no key checked.
  EXPECT_GT(keys, 0);
}

}  // namespace
}  // namespace orvane

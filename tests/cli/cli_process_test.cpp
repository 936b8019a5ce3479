// Runs the orvane binary as a process: exit statuses, help and version, the error chain, and the
// start-up banner for each way of choosing a feed.
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;

// Variables the program reads; unset so that the machine's environment cannot leak into a case.
ProcessOptions clean_env(const std::string& working_dir) {
  ProcessOptions options;
  options.working_dir = working_dir;
  for (const char* name :
       {"TESSALINE_CONFIG", "RABBITMQ_URL", "WEBSOCKET_URL", "API_KEY", "PROTOCOL", "QUIC_URL"}) {
    options.env[name] = std::nullopt;
  }
  return options;
}

ProcessResult run_orvane(std::vector<std::string> args, const ProcessOptions& options) {
  args.insert(args.begin(), test::binary_path("orvane"));
  return test::run_process(args, options);
}

TEST(CommandLine, VersionGoesToStandardOutputWithStatusZero) {
  const TempDir dir;
  for (const char* flag : {"-V", "--version"}) {
    const auto result = run_orvane({flag}, clean_env(dir.path()));
    EXPECT_EQ(result.exit_status, 0) << flag;
    EXPECT_EQ(result.out, "orvane 0.9.47 (57977a94)\n") << flag;
    EXPECT_EQ(result.err, "") << flag;
  }
}

TEST(CommandLine, HelpListsEveryOptionWithItsEnvironmentVariable) {
  const TempDir dir;
  for (const char* flag : {"-h", "--help"}) {
    const auto result = run_orvane({flag}, clean_env(dir.path()));
    EXPECT_EQ(result.exit_status, 0) << flag;
    EXPECT_EQ(result.err, "");
    for (const char* expected :
         {"Orvane - Real-time terminal display of trading alerts\n\nDisplays HOD breaks, LOD "
          "breaks, volume acceleration, and reversal alerts in a scrolling terminal view. "
          "Connects to RabbitMQ to consume enriched alerts.",
          "-c,--config CONFIG",
          "TESSALINE_CONFIG",
          "Path to configuration file",
          "--rabbitmq-url RABBITMQ_URL",
          "RabbitMQ URL (overrides config file)",
          "--websocket-url WEBSOCKET_URL",
          "WebSocket URL (overrides RabbitMQ connection) e.g., wss://",
          "/api/ws/alerts",
          "--api-key API_KEY",
          "API key for authentication",
          "--protocol PROTOCOL",
          "Transport protocol: ws (default) or quic",
          "--quic-url QUIC_URL",
          ":4433",
          "QUIC URL (used when --protocol quic)",
          "-t,--tier TIER",
          "Minimum quality tier to display (A, B, or C)",
          "-n,--lines LINES",
          "Number of alert lines to display",
          "--standard",
          "Use standard display mode (2 lines per alert with company info)",
          "--notify MODE",
          "Desktop notifications for tier A and watchlist alerts",
          "--color WHEN",
          "Colours in the table: auto (none when NO_COLOR is set), always or never",
          "--columns COLUMNS",
          "-V,--version"}) {
      EXPECT_NE(result.out.find(expected), std::string::npos) << flag << " lacks " << expected;
    }
  }
}

class MalformedCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(MalformedCommandLine, IsRefusedWithUsageAndStatusTwo) {
  const TempDir dir;
  const auto result = run_orvane(GetParam(), clean_env(dir.path()));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("Usage: orvane"), std::string::npos) << result.err;
  // Refused before anything else happened: no attempt to read a configuration.
  EXPECT_EQ(result.err.find("Failed to load config"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedCommandLine,
    testing::Values(
        std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--config"},
        std::vector<std::string>{"--lines", "abc"}, std::vector<std::string>{"--lines", "-5"},
        std::vector<std::string>{"--lines=-5"}, std::vector<std::string>{"-n", "1.5"},
        std::vector<std::string>{"-n", "0x10"}, std::vector<std::string>{"--standard=yes"},
        std::vector<std::string>{"--notify", "bell"}, std::vector<std::string>{"--notify=OSC9"},
        std::vector<std::string>{"--color", "none"}, std::vector<std::string>{"--color"},
        std::vector<std::string>{"--columns", "symbol,bogus"},
        std::vector<std::string>{"--columns", "price,price"},
        std::vector<std::string>{"--columns", ","}, std::vector<std::string>{"--since", "25:00"},
        std::vector<std::string>{"--since", "yesterday"},
        std::vector<std::string>{"--no-restore=yes"}));

// A column name the parser refuses is named with the list of every column.
TEST(CommandLine, AnUnknownColumnIsRefusedWithTheListOfNames) {
  const TempDir dir;
  const auto result = run_orvane({"--columns", "symbol,bogus"}, clean_env(dir.path()));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("unknown column `bogus`, expected one of time, type, symbol, price, "
                            "move, volume, country, float, rs, tier, bartime, news, rec, conf, "
                            "win, short, mcap, close"),
            std::string::npos)
      << result.err;
}

TEST(CommandLine, EmptyValueAfterEqualsDoesNotSwallowTheNextWord) {
  const TempDir dir;
  const auto result = run_orvane({"--config=", "--standard"}, clean_env(dir.path()));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err.rfind("Error: Failed to load config from \n", 0), 0u) << result.err;
}

TEST(Startup, MissingDefaultConfigEndsWithTheErrorChain) {
  const TempDir dir;
  const auto result = run_orvane({}, clean_env(dir.path()));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: Failed to load config from orvane.toml\n"
            "\n"
            "Caused by:\n"
            "    0: Failed to read config: orvane.toml\n"
            "    1: No such file or directory (os error 2)\n");
}

TEST(Startup, InvalidConfigNamesThePathAsGiven) {
  const TempDir dir;
  dir.write("bad.toml", "[agent]\n");
  const auto result = run_orvane({"-c", "bad.toml"}, clean_env(dir.path()));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "Error: Failed to load config from bad.toml\n"
            "\n"
            "Caused by:\n"
            "    0: Failed to parse config: bad.toml\n"
            "    1: missing field `display`\n");
}

TEST(Startup, ConfigFromEnvironmentUnlessTheOptionIsGiven) {
  const TempDir dir;
  const std::string env_file = dir.write("env.toml", "[agent]\n");
  dir.write("cli.toml", "[display]\n");
  ProcessOptions options = clean_env(dir.path());
  options.env["TESSALINE_CONFIG"] = env_file;

  const auto from_env = run_orvane({}, options);
  EXPECT_EQ(from_env.exit_status, 1);
  EXPECT_NE(from_env.err.find("Failed to load config from " + env_file + "\n"), std::string::npos)
      << from_env.err;

  const auto from_option = run_orvane({"--config", "cli.toml"}, options);
  EXPECT_NE(from_option.err.find("Failed to load config from cli.toml\n"), std::string::npos)
      << from_option.err;
  EXPECT_NE(from_option.err.find("missing field `agent`"), std::string::npos);
}

struct BannerCase {
  const char* name;
  const char* connection_table;  // TOML lines of [connection], may be empty
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  const char* connection_line;
  const char* secret;  // must appear nowhere in the output, or nullptr
};

void PrintTo(const BannerCase& c, std::ostream* out) {
  *out << c.name;
}

class Banner : public testing::TestWithParam<BannerCase> {};

TEST_P(Banner, ShowsTheChosenConnectionWithoutSecrets) {
  const BannerCase& c = GetParam();
  const TempDir dir;
  dir.write("orvane.toml",
            std::string("[agent]\n[display]\n[connection]\n") + c.connection_table + "\n");
  ProcessOptions options = clean_env(dir.path());
  for (const auto& [name, value] : c.env) options.env[name] = value;
  // Standard input is not a terminal here, so whatever follows the banner ends quickly.
  const auto result = run_orvane(c.args, options);

  const std::string expected =
      std::string("Starting Orvane\nConfig: orvane.toml\n") + c.connection_line + "\n\n";
  EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
  if (c.secret) {
    EXPECT_EQ(result.err.find(c.secret), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(c.secret), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Banner,
    testing::Values(
        BannerCase{"WebsocketWithoutKey",
                   "",
                   {"--websocket-url", "ws://127.0.0.1:9/api/ws/alerts"},
                   {},
                   "Connection: WebSocket (ws://127.0.0.1:9/api/ws/alerts)",
                   nullptr},
        BannerCase{"WebsocketKeyFromEnvironment",
                   "",
                   {"--websocket-url", "ws://127.0.0.1:9/api/ws/alerts"},
                   {{"API_KEY", "s3cret-key"}},
                   "Connection: WebSocket (ws://127.0.0.1:9/api/ws/alerts (with auth))",
                   "s3cret-key"},
        BannerCase{"WebsocketUrlWithQueryCutBeforeIt",
                   "",
                   {"--websocket-url", "ws://127.0.0.1:9/a?feed=x", "--api-key", "s3cret-key"},
                   {},
                   "Connection: WebSocket (ws://127.0.0.1:9/a (with auth))",
                   "s3cret-key"},
        // A key written into the URL itself is as secret as one given apart.
        BannerCase{"KeyInTheUrlWithoutKeySettingCutWithTheQuery",
                   "",
                   {"--websocket-url", "ws://127.0.0.1:9/a?api_key=url-s3cret"},
                   {},
                   "Connection: WebSocket (ws://127.0.0.1:9/a)",
                   "url-s3cret"},
        BannerCase{"EmptyKeyStillSaysWithAuth",
                   "",
                   {"--websocket-url", "ws://127.0.0.1:9/a?feed=x", "--api-key="},
                   {},
                   "Connection: WebSocket (ws://127.0.0.1:9/a (with auth))",
                   nullptr},
        BannerCase{"CommandLineUrlAndKeyBeatTheFile",
                   "websocket_url = \"ws://127.0.0.1:8/file\"\napi_key = \"file-key\"",
                   {},
                   {{"WEBSOCKET_URL", "ws://127.0.0.1:9/env"}, {"API_KEY", "env-key"}},
                   "Connection: WebSocket (ws://127.0.0.1:9/env (with auth))",
                   "key"},
        BannerCase{"FileProtocolBeatsTheCommandLine",
                   "protocol = \"ws\"",
                   {"--protocol", "quic", "--rabbitmq-url", "amqp://127.0.0.1:1/"},
                   {},
                   "Connection: RabbitMQ (amqp://127.0.0.1:1/)",
                   nullptr},
        BannerCase{"FileQuicUrlBeatsTheCommandLine",
                   "quic_url = \"quic://127.0.0.1:4433\"",
                   {"--protocol", "quic", "--quic-url", "quic://127.0.0.1:1"},
                   {{"API_KEY", "s3cret-key"}},
                   "Connection: QUIC (quic://127.0.0.1:4433) (with auth)",
                   "s3cret-key"},
        BannerCase{"QuicFromEnvironmentWithoutKey",
                   "",
                   {},
                   {{"PROTOCOL", "quic"}, {"QUIC_URL", "quic://127.0.0.1:1"}},
                   "Connection: QUIC (quic://127.0.0.1:1)",
                   nullptr},
        BannerCase{"ProtocolInOtherCaseIsNotQuic",
                   "protocol = \"Quic\"",
                   {"--websocket-url", "ws://127.0.0.1:9/a"},
                   {},
                   "Connection: WebSocket (ws://127.0.0.1:9/a)",
                   nullptr},
        BannerCase{
            "WebsocketBeatsRabbitmq",
            "",
            {"--websocket-url", "ws://127.0.0.1:9/a", "--rabbitmq-url", "amqp://u:pw@127.0.0.1:1/"},
            {},
            "Connection: WebSocket (ws://127.0.0.1:9/a)",
            nullptr},
        BannerCase{"RabbitmqPasswordMasked",
                   "",
                   {},
                   {{"RABBITMQ_URL", "amqp://trader:hunter2pw@127.0.0.1:1/%2f"}},
                   "Connection: RabbitMQ (amqp://trader:****@127.0.0.1:1/%2f)",
                   "hunter2pw"},
        // The nodes of a cluster, from each of the three places, shown as written.
        BannerCase{"RabbitmqListFromTheFile",
                   "[rabbitmq]\nurl = [\"amqp://a:s3cretpw@127.0.0.1:1\", "
                   "\"amqps://b:s3cretpw@127.0.0.1:2/v\"]",
                   {},
                   {},
                   "Connection: RabbitMQ (amqp://a:****@127.0.0.1:1,"
                   "amqps://b:****@127.0.0.1:2/v)",
                   "s3cretpw"},
        BannerCase{
            "RabbitmqListFromTheCommandLine",
            "",
            {"--rabbitmq-url", "amqp://u:s3cretpw@127.0.0.1:1, amqp://v:s3cretpw@127.0.0.1:2"},
            {},
            "Connection: RabbitMQ (amqp://u:****@127.0.0.1:1, "
            "amqp://v:****@127.0.0.1:2)",
            "s3cretpw"},
        BannerCase{"RabbitmqListFromTheEnvironment",
                   "",
                   {},
                   {{"RABBITMQ_URL", "amqp://127.0.0.1:1,amqp://u:s3cretpw@127.0.0.1:2"}},
                   "Connection: RabbitMQ (amqp://127.0.0.1:1,amqp://u:****@127.0.0.1:2)",
                   "s3cretpw"}),
    [](const testing::TestParamInfo<BannerCase>& param) { return param.param.name; });

}  // namespace
}  // namespace orvane

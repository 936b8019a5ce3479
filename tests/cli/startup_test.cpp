/*
 * Checks how command-line arguments and a loaded Config combine into the settings for a run, and
 * how an error chain is printed. The tests follow the values along their path: a key is joined to
 * a websocket URL, resolve_connection picks between the two sources field by field, and
 * choose_feed turns the result into a feed kind. apply_overrides instead changes the Config it is
 * given. Precedence differs between fields, so a change to one direction must not be copied to the
 * others.
 */
#include "startup.hpp"
#include "error_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace orvane {
namespace {

struct UrlCase {
  const char* url;
  // Absent and empty are separate inputs with the same result: the URL comes back unchanged,
  // without a dangling api_key parameter.
  std::optional<std::string> key;
  const char* expected;
};

// An absent key prints as "-" and an empty one as nothing, which keeps those two cases apart in
// failure output.
void PrintTo(const UrlCase& c, std::ostream* out) {
  *out << c.url << " + " << c.key.value_or("-");
}

class ComposeWebsocketUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(ComposeWebsocketUrl, AppendsTheKeyToTheQuery) {
  EXPECT_EQ(compose_websocket_url(GetParam().url, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComposeWebsocketUrl,
    testing::Values(
        UrlCase{"wss://h/api/ws/alerts", "k-1.x_~Z9", "wss://h/api/ws/alerts?api_key=k-1.x_~Z9"},
        UrlCase{"wss://h/a?x=1", "abc", "wss://h/a?x=1&api_key=abc"},
        // A "?" anywhere counts, even one that is not the start of a query.
        UrlCase{"ws://h/a#frag?", "abc", "ws://h/a#frag?&api_key=abc"},
        UrlCase{"ws://h/a", std::string(), "ws://h/a"},
        UrlCase{"ws://h/a", std::nullopt, "ws://h/a"},
        // Characters that could change the query are percent-encoded.
        UrlCase{"ws://h/a", "a&admin=1#x y%", "ws://h/a?api_key=a%26admin%3D1%23x%20y%25"}));

Config config_with(ConnectionConfig connection) {
  Config config;
  config.connection = std::move(connection);
  return config;
}

TEST(ResolveConnection, FileWinsForProtocolAndQuicUrl) {
  Args args;
  args.protocol = "quic";
  args.quic_url = "quic://cli:1";
  const auto settings = resolve_connection(
      args,
      config_with(
          {.websocket_url = {}, .quic_url = "quic://file:2", .protocol = "ws", .api_key = {}}));
  EXPECT_EQ(settings.protocol, "ws");
  EXPECT_EQ(settings.quic_url, "quic://file:2");

  // With both fields unset in the file, the same arguments now come through: the command line is
  // the fallback here, not ignored.
  const auto from_cli = resolve_connection(args, config_with({}));
  EXPECT_EQ(from_cli.protocol, "quic");
  EXPECT_EQ(from_cli.quic_url, "quic://cli:1");
}

TEST(ResolveConnection, CommandLineWinsForWebsocketUrlAndKey) {
  Args args;
  args.websocket_url = "ws://cli/a";
  args.api_key = "cli-key";
  const auto settings = resolve_connection(
      args,
      config_with(
          {.websocket_url = "ws://file/a", .quic_url = {}, .protocol = {}, .api_key = "file-key"}));
  // The resolved URL already carries the winning key, so code that connects with it must not
  // append api_key again.
  EXPECT_EQ(settings.websocket_url, "ws://cli/a?api_key=cli-key");
  EXPECT_EQ(settings.api_key, "cli-key");

  const auto from_file = resolve_connection(
      Args{},
      config_with(
          {.websocket_url = "ws://file/a", .quic_url = {}, .protocol = {}, .api_key = "fk"}));
  EXPECT_EQ(from_file.websocket_url, "ws://file/a?api_key=fk");
}

TEST(ChooseFeed, QuicOnlyForTheExactSpellingThenWebsocketThenRabbitmq) {
  ConnectionSettings settings;
  settings.protocol = "quic";
  settings.websocket_url = "ws://h";
  EXPECT_EQ(choose_feed(settings), FeedKind::quic);
  // The comparison is case-sensitive, and a protocol that does not match is no error: the choice
  // falls through to the websocket URL.
  settings.protocol = "QUIC";
  EXPECT_EQ(choose_feed(settings), FeedKind::websocket);
  settings.websocket_url = std::string();  // set but empty still counts
  EXPECT_EQ(choose_feed(settings), FeedKind::websocket);
  settings.websocket_url.reset();
  EXPECT_EQ(choose_feed(settings), FeedKind::rabbitmq);
}

TEST(ApplyOverrides, ReplaceOnlyWhatWasGiven) {
  Config config;
  config.display.display_mode = DisplayMode::compact;
  config.display.min_tier = "A";
  apply_overrides(config, Args{});
  EXPECT_EQ(config.display.display_mode, DisplayMode::compact);
  EXPECT_EQ(config.display.min_tier, "A");

  Args args;
  args.rabbitmq_url = "amqp://x";
  // The tier is stored as typed, neither checked nor upper-cased.
  args.tier = "x";
  // Zero counts as given. A test for truth instead of presence would leave the old number of lines
  // in place.
  args.lines = 0;
  args.standard = true;
  // The text is split at commas, pieces are trimmed, blank ones dropped and case is kept. This
  // input has four pieces, of which aapl and TSLA remain, and they replace AMD instead of joining
  // it.
  args.watch = " aapl, ,TSLA ,";
  args.notify = NotifyMode::osc99;
  args.color = ColorWhen::always;
  args.columns = std::vector<TableColumn>{TableColumn::symbol, TableColumn::recommendation};
  config.display.watchlist = {"AMD"};
  config.display.columns = {TableColumn::price};
  config.display.notify = NotifyMode::automatic;
  config.display.color = ColorWhen::never;
  apply_overrides(config, args);
  EXPECT_EQ(config.rabbitmq.url, "amqp://x");
  EXPECT_EQ(config.display.min_tier, "x");
  EXPECT_EQ(config.display.display_lines, 0u);
  EXPECT_EQ(config.display.display_mode, DisplayMode::standard);
  EXPECT_EQ(config.display.watchlist, (std::vector<std::string>{"aapl", "TSLA"}));
  EXPECT_EQ(config.display.notify, NotifyMode::osc99);
  EXPECT_EQ(config.display.color, ColorWhen::always);
  EXPECT_EQ(config.display.columns,
            (std::vector<TableColumn>{TableColumn::symbol, TableColumn::recommendation}));
}

// The error report quotes servers and brokers (an HTTP status line, a broker's reply): each
// message's control characters are drawn as U+FFFD, the report's own line structure is kept.
TEST(TerminalReport, MakesEveryMessagePrintableAndKeepsTheLayout) {
  // The last context added becomes the headline, and the causes run from the next one down to the
  // original message. The second literal is split because \x9b2 would be read as one hex escape.
  // Its bytes C2 9B encode the single control character U+009B, so one U+FFFD replaces both.
  const Error error = Error::msg("HTTP error: 401 \x1b]0;PWNED\x07")
                          .context(
                              "ACCESS_REFUSED \xc2\x9b"
                              "2J")
                          .context("Failed to create alert consumer");
  EXPECT_EQ(terminal_report(error),
            "Error: Failed to create alert consumer\n\nCaused by:\n"
            "    0: ACCESS_REFUSED \uFFFD2J\n"
            "    1: HTTP error: 401 \uFFFD]0;PWNED\uFFFD\n");
  const Error plain = Error::msg("connection refused").context("Failed to load config");
  EXPECT_EQ(terminal_report(plain), plain.report());
}

}  // namespace
}  // namespace orvane

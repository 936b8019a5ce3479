/*
 * Feeds TOML text to Config::parse and paths to Config::load, and checks the values that come out
 * or the error text. Parse answers with a Config or with the first problem it meets. Load reads
 * the file, hands the text on, and puts a line naming the path in front of whatever failed. Most
 * expectations on refused values compare the whole message, so rewording the reader means changing
 * the table here too. The tests share no state, and those that need a file write it to their own
 * TempDir.
 */
#include "config/config.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>
#include <string>

namespace orvane {
namespace {

// Both headers are needed even when nothing stands under them, as the MissingAgent and
// MissingDisplay rejections show. The connection and rabbitmq tables may be left out entirely.
TEST(ConfigParse, HeadersOnlyFileTakesEveryDefault) {
  const auto config = Config::parse("[agent]\n[display]\n");
  ASSERT_TRUE(config) << config.error().report();
  EXPECT_EQ(config->agent.id, "orvane-1");
  EXPECT_EQ(config->agent.log_level, "info");
  // These stay unset instead of becoming empty text. The difference matters later, because
  // choose_feed counts an empty websocket_url as set.
  EXPECT_FALSE(config->connection.websocket_url);
  EXPECT_FALSE(config->connection.quic_url);
  EXPECT_FALSE(config->connection.protocol);
  EXPECT_FALSE(config->connection.api_key);
  // Without the rabbitmq table its per-key defaults apply, so --rabbitmq-url alone works.
  EXPECT_EQ(config->rabbitmq.url, "");
  EXPECT_EQ(config->rabbitmq.alerts_exchange, "tessaline.alerts.evaluated");
  EXPECT_EQ(config->rabbitmq.prefetch_count, 10);
  EXPECT_EQ(config->display.max_alerts, 1000u);
  EXPECT_EQ(config->display.min_tier, "C");
  EXPECT_TRUE(config->display.audio_alerts);
  EXPECT_EQ(config->display.update_interval_ms, 500u);
  EXPECT_EQ(config->display.display_lines, 3u);
  EXPECT_EQ(config->display.display_mode, DisplayMode::standard);
  EXPECT_FALSE(config->display.always_on_top);
}

TEST(ConfigParse, EveryKeyIsRead) {
  // The keys whose defaults are checked in the test above all get a different value here, so a key
  // the reader skips cannot pass by keeping its default.
  const auto config = Config::parse(R"(
[agent]
id = "desk-7"
log_level = "debug"

[connection]
websocket_url = ""
quic_url = "quic://127.0.0.1:4433"
protocol = "quic"
api_key = "k"

[rabbitmq]
url = "amqp://u:p@h:5672/%2f"
alerts_exchange = "x.alerts"
prefetch_count = 65535
queue_type = "quorum"
history_stream = "tessaline.alerts.history"
history_max_age = "12h"

[display]
max_alerts = 9223372036854775807
min_tier = "b"
audio_alerts = false
update_interval_ms = 1
display_lines = 0
display_mode = "compact"
always_on_top = true
watchlist = ["AAPL", "tsla"]
notify = "osc777"
color = "never"
copy = "off"
copy_command = ["wl-copy", "--type", "text/plain"]
symbol_url = "https://charts.example/{symbol}"
columns = ["symbol", "rec", "conf", "win", "price"]
)");
  ASSERT_TRUE(config) << config.error().report();
  EXPECT_EQ(config->agent.id, "desk-7");
  EXPECT_EQ(config->agent.log_level, "debug");
  // Present with empty text counts as set.
  EXPECT_EQ(config->connection.websocket_url, "");
  EXPECT_EQ(config->connection.quic_url, "quic://127.0.0.1:4433");
  EXPECT_EQ(config->connection.protocol, "quic");
  EXPECT_EQ(config->connection.api_key, "k");
  // The reader keeps the URI as written: %2f is not decoded to a slash.
  EXPECT_EQ(config->rabbitmq.url, "amqp://u:p@h:5672/%2f");
  EXPECT_EQ(config->rabbitmq.alerts_exchange, "x.alerts");
  // This is the top of the accepted range; 65536 is among the rejections below.
  EXPECT_EQ(config->rabbitmq.prefetch_count, 65535);
  EXPECT_EQ(config->rabbitmq.queue_type, QueueType::quorum);
  EXPECT_EQ(config->rabbitmq.history_stream, "tessaline.alerts.history");
  EXPECT_EQ(config->rabbitmq.history_max_age, "12h");
  // 2^63 - 1 is the largest integer TOML's signed 64-bit type can carry, although the field itself
  // is unsigned.
  EXPECT_EQ(config->display.max_alerts, 9223372036854775807u);
  // Lower case is accepted and kept; the reader does not normalise the tier.
  EXPECT_EQ(config->display.min_tier, "b");
  EXPECT_FALSE(config->display.audio_alerts);
  // One is the lowest accepted period, since zero is refused.
  EXPECT_EQ(config->display.update_interval_ms, 1u);
  // Zero is a legal number of lines, unlike a zero update interval, so the two integers cannot
  // share one lower bound.
  EXPECT_EQ(config->display.display_lines, 0u);
  EXPECT_EQ(config->display.display_mode, DisplayMode::compact);
  EXPECT_TRUE(config->display.always_on_top);
  EXPECT_EQ(config->display.watchlist, (std::vector<std::string>{"AAPL", "tsla"}));
  EXPECT_EQ(config->display.notify, NotifyMode::osc777);
  EXPECT_EQ(config->display.color, ColorWhen::never);
  EXPECT_EQ(config->display.copy, CopyMode::off);
  EXPECT_EQ(config->display.copy_command,
            (std::vector<std::string>{"wl-copy", "--type", "text/plain"}));
  EXPECT_EQ(config->display.symbol_url, "https://charts.example/{symbol}");
  // The file uses the short names rec, conf and win for recommendation, confidence and win_rate,
  // and the order of the list is kept.
  EXPECT_EQ(config->display.columns,
            (std::vector<TableColumn>{TableColumn::symbol, TableColumn::recommendation,
                                      TableColumn::confidence, TableColumn::win_rate,
                                      TableColumn::price}));
}

// The nodes of a cluster, as a list of strings: the same setting as the text with commas.
TEST(ConfigParse, AUrlListIsTheNodesJoinedWithCommas) {
  // In the joined text a comma separates nodes, so the one inside the password has to stay
  // escaped. Decoding %2C while joining would make two nodes look like three. That is also why
  // UrlListElementWithAComma refuses a bare comma.
  const auto config = Config::parse(
      "[agent]\n[display]\n[rabbitmq]\nurl = [\"amqp://a:5672\", \"amqps://u:p%2Cw@b/v\"]\n");
  ASSERT_TRUE(config) << config.error().message();
  EXPECT_EQ(config->rabbitmq.url, "amqp://a:5672,amqps://u:p%2Cw@b/v");
  // A list of one gives the bare URI, with no trailing comma.
  const auto one = Config::parse("[agent]\n[display]\n[rabbitmq]\nurl = [\"amqp://a\"]\n");
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->rabbitmq.url, "amqp://a");
}

TEST(ConfigParse, UnknownKeysAndTablesAreIgnored) {
  // Unknown names appear at three levels: a key at the root, keys inside known tables and a whole
  // table. The root key has to come first, because after a header it would belong to that table.
  const auto config = Config::parse(
      "colour = 1\n[agent]\nextra = true\n[display]\nfont = \"x\"\n[window]\nw = 3\n");
  ASSERT_TRUE(config) << config.error().report();
  EXPECT_EQ(config->display.display_lines, 3u);
}

// The number is 2^64. Wrapped to 64 bits it would become 0, which is a legal max_alerts, so the
// display would keep no alerts and nothing would point to the cause.
TEST(ConfigParse, MaxAlertsBeyondSignedRangeIsRefusedByTheReaderNotTruncated) {
  // TOML integers are signed 64-bit; anything larger is a syntax problem, never a wrapped value.
  const auto config = Config::parse("[agent]\n[display]\nmax_alerts = 18446744073709551616\n");
  ASSERT_FALSE(config);
  EXPECT_NE(config.error().message().find("TOML parse error at line 3"), std::string::npos)
      << config.error().message();
}

struct Rejection {
  // Used as the suffix of the test's name, so gtest needs it to be unique and made of plain
  // letters and digits.
  const char* name;
  const char* text;
  const char* message;  // the whole reader message
};

// gtest finds this overload through the namespace of Rejection. Without it, a failure would show
// the raw bytes of three pointers.
void PrintTo(const Rejection& rejection, std::ostream* out) {
  *out << rejection.name;
}

class ConfigRejection : public testing::TestWithParam<Rejection> {};

// Parsing stops at the first problem, so the order of the checks is part of what is tested.
// EmptyFile lacks both required tables, yet its message names just agent; looking for display
// first would break that case.
TEST_P(ConfigRejection, ReportsTheFirstProblem) {
  const auto config = Config::parse(GetParam().text);
  ASSERT_FALSE(config) << "accepted: " << GetParam().text;
  EXPECT_EQ(config.error().message(), GetParam().message);
}

// Lines and columns count from 1, and the column is that of the value, not the key: in
// display_mode = "Compact" the name takes columns 1 to 12 and the opening quote is column 16. For
// a bad list element it is the element's own column, so ColumnTwice points at the second "rec",
// column 27. A missing table has no position to give. UnknownColumn and NoColumns both spell out
// the full list of column names, so adding a column changes two messages.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigRejection,
    testing::Values(
        Rejection{"MissingDisplay", "[agent]\n", "missing field `display`"},
        Rejection{"MissingAgent", "[display]\n", "missing field `agent`"},
        Rejection{"EmptyFile", "", "missing field `agent`"},
        Rejection{"DisplayNotATable", "agent = {}\ndisplay = 5\n",
                  "TOML parse error at line 2, column 11: invalid type for `display`: expected a "
                  "table, found an integer"},
        Rejection{"ModeCapitalised", "[agent]\n[display]\ndisplay_mode = \"Compact\"\n",
                  "TOML parse error at line 3, column 16: unknown variant `Compact`, expected "
                  "`compact` or `standard`"},
        Rejection{"ModeUpperCase", "[agent]\n[display]\ndisplay_mode = \"STANDARD\"\n",
                  "TOML parse error at line 3, column 16: unknown variant `STANDARD`, expected "
                  "`compact` or `standard`"},
        Rejection{"NotifyUnknown", "[agent]\n[display]\nnotify = \"osc8\"\n",
                  "TOML parse error at line 3, column 10: unknown variant `osc8`, expected `off`, "
                  "`auto`, `osc9`, `osc777` or `osc99`"},
        Rejection{"NotifyAsBoolean", "[agent]\n[display]\nnotify = true\n",
                  "TOML parse error at line 3, column 10: invalid type for `display.notify`: "
                  "expected a string, found a boolean"},
        Rejection{"ColorBritish", "[agent]\n[display]\ncolor = \"none\"\n",
                  "TOML parse error at line 3, column 9: unknown variant `none`, expected `auto`, "
                  "`always` or `never`"},
        Rejection{"HistoryMaxAgeWithoutUnit",
                  "[agent]\n[display]\n[rabbitmq]\nhistory_max_age = \"24\"\n",
                  "TOML parse error at line 4, column 19: invalid value `24` for "
                  "`rabbitmq.history_max_age`, expected a number and a unit of Y, M, D, h, m or s "
                  "(for example 1D)"},
        Rejection{"HistoryStreamEmpty", "[agent]\n[display]\n[rabbitmq]\nhistory_stream = \"\"\n",
                  "TOML parse error at line 4, column 18: invalid value for "
                  "`rabbitmq.history_stream`, expected a stream name"},
        Rejection{"QueueTypeUnknown", "[agent]\n[display]\n[rabbitmq]\nqueue_type = \"stream\"\n",
                  "TOML parse error at line 4, column 14: unknown variant `stream`, expected "
                  "`classic` or `quorum`"},
        Rejection{"PrefetchTooLarge", "[agent]\n[display]\n[rabbitmq]\nprefetch_count = 65536\n",
                  "TOML parse error at line 4, column 18: invalid value 65536 for "
                  "`rabbitmq.prefetch_count`, expected an integer from 0 to 65535"},
        Rejection{"PrefetchNegative", "[agent]\n[display]\n[rabbitmq]\nprefetch_count = -1\n",
                  "TOML parse error at line 4, column 18: invalid value -1 for "
                  "`rabbitmq.prefetch_count`, expected an integer from 0 to 65535"},
        Rejection{"MaxAlertsNegative", "[agent]\n[display]\nmax_alerts = -5\n",
                  "TOML parse error at line 3, column 14: invalid value -5 for "
                  "`display.max_alerts`, expected an integer from 0 to 18446744073709551615"},
        Rejection{"IntegerAsString", "[agent]\n[display]\ndisplay_lines = \"3\"\n",
                  "TOML parse error at line 3, column 17: invalid type for "
                  "`display.display_lines`: expected an unsigned integer, found a string"},
        Rejection{"IntegerAsFloat", "[agent]\n[display]\nupdate_interval_ms = 500.0\n",
                  "TOML parse error at line 3, column 22: invalid type for "
                  "`display.update_interval_ms`: expected an unsigned integer, found a float"},
        Rejection{"BooleanAsInteger", "[agent]\n[display]\naudio_alerts = 1\n",
                  "TOML parse error at line 3, column 16: invalid type for "
                  "`display.audio_alerts`: expected a boolean, found an integer"},
        Rejection{"TextAsBoolean", "[agent]\nid = true\n[display]\n",
                  "TOML parse error at line 2, column 6: invalid type for `agent.id`: expected "
                  "a string, found a boolean"},
        Rejection{"ConnectionKeyAsInteger", "[agent]\n[display]\n[connection]\napi_key = 5\n",
                  "TOML parse error at line 4, column 11: invalid type for "
                  "`connection.api_key`: expected a string, found an integer"},
        Rejection{"UrlListEmpty", "[agent]\n[display]\n[rabbitmq]\nurl = []\n",
                  "TOML parse error at line 4, column 7: `rabbitmq.url` is an empty list of URIs"},
        Rejection{"UrlListWithANumber", "[agent]\n[display]\n[rabbitmq]\nurl = [\"amqp://a\", 5]\n",
                  "TOML parse error at line 4, column 20: invalid type for `rabbitmq.url`: "
                  "expected a string in the list, found an integer"},
        Rejection{"UrlListElementWithAComma",
                  "[agent]\n[display]\n[rabbitmq]\nurl = [\"amqp://a\", \"amqp://u:p,w@b\"]\n",
                  "TOML parse error at line 4, column 20: a URI in `rabbitmq.url` holds a comma: "
                  "write it %2C"},
        Rejection{"UrlAsTable", "[agent]\n[display]\n[rabbitmq]\nurl = { a = 1 }\n",
                  "TOML parse error at line 4, column 7: invalid type for `rabbitmq.url`: "
                  "expected a string or an array of strings, found a table"},
        Rejection{"WatchlistAsText", "[agent]\n[display]\nwatchlist = \"AAPL\"\n",
                  "TOML parse error at line 3, column 13: invalid type for "
                  "`display.watchlist`: expected an array of strings, found a string"},
        Rejection{"WatchlistWithANumber", "[agent]\n[display]\nwatchlist = [\"AAPL\", 7]\n",
                  "TOML parse error at line 3, column 22: invalid type for "
                  "`display.watchlist`: expected a string in the list, found an integer"},
        Rejection{"CopyModeUnknown", "[agent]\n[display]\ncopy = \"xclip\"\n",
                  "TOML parse error at line 3, column 8: unknown variant `xclip`, expected "
                  "`osc52` or `off`"},
        Rejection{"CopyCommandAsText", "[agent]\n[display]\ncopy_command = \"wl-copy\"\n",
                  "TOML parse error at line 3, column 16: invalid type for "
                  "`display.copy_command`: expected an array of strings, found a string"},
        Rejection{"SymbolUrlWithAControlCharacter",
                  "[agent]\n[display]\nsymbol_url = \"https://x.example/\\u001b]0;t\\u0007\"\n",
                  "TOML parse error at line 3, column 14: invalid value for "
                  "`display.symbol_url`, expected a URL without control characters"},
        Rejection{"UnknownColumn", "[agent]\n[display]\ncolumns = [\"symbol\", \"ceo\"]\n",
                  "TOML parse error at line 3, column 22: invalid value for `display.columns`: "
                  "unknown column `ceo`, expected one of time, type, symbol, price, move, "
                  "volume, country, float, rs, tier, bartime, news, rec, conf, win, short, "
                  "mcap, close"},
        Rejection{"ColumnTwice", "[agent]\n[display]\ncolumns = [\"rec\", \"tier\", \"rec\"]\n",
                  "TOML parse error at line 3, column 27: invalid value for `display.columns`: "
                  "column `rec` is listed twice"},
        Rejection{"NoColumns", "[agent]\n[display]\ncolumns = []\n",
                  "TOML parse error at line 3, column 11: invalid value for `display.columns`: "
                  "expected at least one column of time, type, symbol, price, move, volume, "
                  "country, float, rs, tier, bartime, news, rec, conf, win, short, mcap, close"},
        Rejection{"ZeroRedrawPeriod", "[agent]\n[display]\nupdate_interval_ms = 0\n",
                  "TOML parse error at line 3, column 22: invalid value 0 for "
                  "`display.update_interval_ms`, expected at least 1 millisecond"}),
    [](const testing::TestParamInfo<Rejection>& param) { return param.param.name; });

TEST(ConfigParse, SyntaxErrorsNameLineAndColumn) {
  const auto duplicate = Config::parse("[agent]\nid = \"a\"\nid = \"b\"\n[display]\n");
  ASSERT_FALSE(duplicate);
  // Searching backwards from position 0 can match at position 0 and nowhere else, so this tests
  // for a prefix. The wording after it is left open.
  EXPECT_EQ(duplicate.error().message().rfind("TOML parse error at line 3, column 6: ", 0), 0u)
      << duplicate.error().message();

  const auto broken = Config::parse("[agent\n[display]\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message().rfind("TOML parse error at line 1, column ", 0), 0u)
      << broken.error().message();

  // A header that starts with a character no key may start with is an error like any other (a
  // debug build of the TOML library asserts on it instead).
  const auto header = Config::parse("[agent]\n[display]\n[(\n");
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().message().rfind("TOML parse error at line 3, column ", 0), 0u)
      << header.error().message();

  // So is a letter outside ASCII after a bare key.
  const auto letter = Config::parse("[agent]\n[af\u00e9]\n[display]\n");
  ASSERT_FALSE(letter);
  EXPECT_EQ(letter.error().message().rfind("TOML parse error at line 2, column ", 0), 0u)
      << letter.error().message();
}

TEST(ConfigLoad, MissingFileIsAReadError) {
  const auto config = Config::load("/nonexistent/orvane.toml");
  ASSERT_FALSE(config);
  // The size has to be asserted before the elements are read, because indexing a shorter chain
  // would go out of bounds. Element 0 is the context that load adds, element 1 the cause.
  ASSERT_EQ(config.error().chain().size(), 2u);
  EXPECT_EQ(config.error().chain()[0], "Failed to read config: /nonexistent/orvane.toml");
  // Error number 2 is ENOENT on Linux. The text and the number are both compared, so the cause has
  // to keep this exact form.
  EXPECT_EQ(config.error().chain()[1], "No such file or directory (os error 2)");
}

TEST(ConfigLoad, DirectoryAndInvalidUtf8AreReadErrors) {
  const test::TempDir dir;
  // On Linux a directory can be opened for reading, and it is the read that fails, with EISDIR
  // (21). Checking the open alone would miss this and could pass on an empty text, which would
  // then be reported as a missing agent table.
  const auto directory = Config::load(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().chain()[1], "Is a directory (os error 21)");

  // The byte E9 is a letter in Latin-1, but in UTF-8 it announces a sequence of three bytes. A
  // quote follows instead, so the text is malformed.
  const auto latin1 = dir.write("latin1.toml", "[agent]\nid = \"caf\xe9\"\n[display]\n");
  const auto bad_text = Config::load(latin1);
  ASSERT_FALSE(bad_text);
  // The context says read, not parse: bad encoding is reported as a failure to read the file, and
  // no TOML position is given.
  EXPECT_EQ(bad_text.error().chain()[0], "Failed to read config: " + latin1);
  EXPECT_EQ(bad_text.error().chain()[1], "stream did not contain valid UTF-8");
}

TEST(ConfigLoad, ParseErrorsCarryThePathAndTheReaderMessage) {
  const test::TempDir dir;
  // The agent table alone is the MissingDisplay case from the table above. Its message has to
  // arrive unchanged as the cause, with the path added in the context and not mixed into the
  // reader's text.
  const auto path = dir.write("orvane.toml", "[agent]\n");
  const auto config = Config::load(path);
  ASSERT_FALSE(config);
  ASSERT_EQ(config.error().chain().size(), 2u);
  EXPECT_EQ(config.error().chain()[0], "Failed to parse config: " + path);
  EXPECT_EQ(config.error().chain()[1], "missing field `display`");
}

TEST(ConfigLoad, ReadsAValidFile) {
  const test::TempDir dir;
  // Both values differ from the defaults, orvane-1 and 3, so the test fails if load returns a
  // default Config instead of the file's contents.
  const auto path = dir.write("orvane.toml", "[agent]\nid = \"x\"\n[display]\ndisplay_lines = 9\n");
  const auto config = Config::load(path);
  ASSERT_TRUE(config) << config.error().report();
  EXPECT_EQ(config->agent.id, "x");
  EXPECT_EQ(config->display.display_lines, 9u);
}

}  // namespace
}  // namespace orvane

/*
 * Checks how MessageDecoder turns the JSON of an Alert message into an AlertRow. The tests start
 * from ROW, a valid object with all 41 fields, and derive variants from it by dropping, replacing,
 * adding or reordering keys. The fixture's decode() wraps a variant in the message envelope, and
 * error() reduces a refusal to its text. Expected results are either written out or taken from a
 * second decode of an equivalent input. One decoder serves a whole test, so what it keeps from one
 * record meets the next, and the key order and reuse tests depend on that.
 */
#include "json_fixture.hpp"
#include "model/decode.hpp"
#include "model/rfc3339.hpp"

#include "scoped_time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using test::JsonObject;
using test::quoted;
using test::without_offset;

// A feed's message as the value a fresh decode gives, to compare the two.
ServerMessage value_of(const FeedMessage& message) {
  // The explicit return type lets both branches convert to ServerMessage, although each visited
  // alternative has its own type.
  return std::visit(
      [](const auto& item) -> ServerMessage {
        // A feed message holds its row behind a RowHandle, so the row is copied out from behind
        // it. The test has to be constexpr: the other alternatives would otherwise have to compile
        // with the dereference too.
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, RowHandle>) {
          return *item;
        } else {
          return item;
        }
      },
      message);
}

// Every field of the row, in declaration order, with a valid value.
const JsonObject ROW = {
    {"timestamp", quoted("2026-02-27T14:22:44Z")},
    {"bar_timestamp", quoted("2026-02-27T14:22:00Z")},
    {"symbol", quoted("ACME")},
    {"alert_type", quoted("lod_break")},
    {"alert_type_code", quoted("L")},
    {"alert_type_display", quoted("LOD Break")},
    {"price", "4.2"},
    {"move_amount", "-0.1"},
    {"move_percent", "-2.3"},
    {"volume", "1500000"},
    {"volume_display", quoted("1.5M")},
    {"volume_ratio", "2.5"},
    {"tier", quoted("B")},
    {"tier_display", quoted("B")},
    {"details", quoted("Lvl: $4.30")},
    {"country", quoted("US")},
    {"float_display", quoted("12.3M(15%)")},
    {"float_shares", "12300000"},
    {"short_percent", "15.4"},
    {"reverse_split_date", quoted("2026-03-02T00:00:00Z")},
    {"market_cap_display", quoted("$52M")},
    {"company_name", quoted("Acme Corp")},
    {"sector", quoted("Industrials")},
    {"industry", quoted("Machinery")},
    {"data_source", quoted("polygon")},
    {"recommendation", quoted("PASS")},
    {"confidence_score", "0.4"},
    {"historical_win_rate", "0.55"},
    {"sample_size", "40"},
    {"reasoning", R"(["weak volume"])"},
    {"reversal_signals", R"(["wick"])"},
    {"breaking_news_keywords", R"(["offering"])"},
    {"has_breaking_news", "true"},
    {"news_sentiment", "-0.5"},
    {"latest_news_ts", quoted("2026-02-27T14:00:00+00:00")},
    {"news_headline", quoted("Acme prices an offering")},
    {"subscription_type", quoted("basic")},
    {"break_count", "2"},
    {"acceleration_ratio", "1.5"},
    {"break_velocity", "0.5"},
    {"move_from_close", "-8.0"},
};

// These 17 names must be present and not null. Together with DEFAULTED this set sorts the fields
// of ROW: a name in neither counts as optional, which leaves 41 - 17 - 3 = 21 optional ones. A
// field added to ROW has to be entered here or below unless it is optional.
const std::set<std::string> REQUIRED = {"timestamp",
                                        "symbol",
                                        "alert_type",
                                        "alert_type_code",
                                        "alert_type_display",
                                        "price",
                                        "move_amount",
                                        "move_percent",
                                        "volume",
                                        "volume_display",
                                        "volume_ratio",
                                        "tier",
                                        "tier_display",
                                        "details",
                                        "recommendation",
                                        "confidence_score",
                                        "reasoning"};
// These may be absent, which gives false or an empty list, but null is an error for them.
const std::set<std::string> DEFAULTED = {"reversal_signals", "breaking_news_keywords",
                                         "has_breaking_news"};

// GoogleTest builds a new fixture for each test, so decoder state passes between the decodes of
// one test but not between tests.
class AlertRowDecode : public ::testing::Test {
 protected:
  // The data text is pasted into the envelope as it is, so it may be an object, an array or
  // deliberately broken JSON.
  Result<AlertRow> decode(const std::string& data) {
    auto message = decoder_.decode_server_message("{\"type\": \"Alert\", \"data\": " + data + "}");
    if (!message) return message.error();
    // std::get throws if the message decoded to another kind, which fails the test instead of
    // comparing the wrong thing.
    return std::get<AlertRow>(*message);
  }
  Result<AlertRow> decode(const JsonObject& row) { return decode(row.text()); }
  // An empty string stands for an accepted row, so one comparison covers both outcomes in the
  // tables below.
  std::string error(const JsonObject& row) {
    auto result = decode(row);
    return result ? std::string() : without_offset(result.error());
  }

  // Kept as a member and not made anew in decode(): the checks on guessed key order need a decoder
  // that has already seen a record.
  MessageDecoder decoder_;
};

TEST_F(AlertRowDecode, EveryFieldIsRead) {
  auto result = decode(ROW);
  // The text after << is evaluated only when the check fails, so error() is not asked of a good
  // result.
  ASSERT_TRUE(result) << result.error().message();
  const AlertRow& row = *result;
  const UtcTime alert_time = parse_rfc3339("2026-02-27T14:22:44Z").value();
  EXPECT_EQ(row.timestamp.utc, alert_time);
  // The bar starts on the full minute: 14:22:44 less 44 seconds is 14:22:00.
  EXPECT_EQ(row.bar_timestamp->utc, alert_time - 44s);
  EXPECT_EQ(row.symbol, "ACME");
  EXPECT_EQ(row.alert_type, AlertType::lod_break);
  EXPECT_EQ(row.alert_type_code, "L");
  EXPECT_EQ(row.alert_type_display, "LOD Break");
  // Exact comparison of doubles is intended here: the decoder has to arrive at the same double as
  // the compiler does for the literal 4.2.
  EXPECT_EQ(row.price, 4.2);
  EXPECT_EQ(row.move_amount, -0.1);
  EXPECT_EQ(row.move_percent, -2.3);
  EXPECT_EQ(row.volume, 1500000);
  EXPECT_EQ(row.volume_display, "1.5M");
  EXPECT_EQ(row.volume_ratio, 2.5);
  EXPECT_EQ(row.tier, QualityTier::B);
  EXPECT_EQ(row.tier_display, "B");
  EXPECT_EQ(row.details, "Lvl: $4.30");
  EXPECT_EQ(row.country, "US");
  EXPECT_EQ(row.float_display, "12.3M(15%)");
  EXPECT_EQ(row.float_shares, 12300000);
  EXPECT_EQ(row.short_percent, 15.4);
  EXPECT_EQ(row.reverse_split_date, parse_rfc3339("2026-03-02T00:00:00Z").value());
  EXPECT_EQ(row.market_cap_display, "$52M");
  EXPECT_EQ(row.company_name, "Acme Corp");
  EXPECT_EQ(row.sector, "Industrials");
  EXPECT_EQ(row.industry, "Machinery");
  EXPECT_EQ(row.data_source, "polygon");
  EXPECT_EQ(row.recommendation, TradeRecommendation::PASS);
  EXPECT_EQ(row.confidence_score, 0.4);
  EXPECT_EQ(row.historical_win_rate, 0.55);
  EXPECT_EQ(row.sample_size, 40);
  EXPECT_EQ(row.reasoning, std::vector<std::string>{"weak volume"});
  EXPECT_EQ(row.reversal_signals, std::vector<std::string>{"wick"});
  EXPECT_EQ(row.breaking_news_keywords, std::vector<std::string>{"offering"});
  EXPECT_TRUE(row.has_breaking_news);
  EXPECT_EQ(row.news_sentiment, -0.5f);
  // This time stays text, with its +00:00 as sent, whereas reverse_split_date above is compared as
  // a parsed time.
  EXPECT_EQ(row.latest_news_ts, "2026-02-27T14:00:00+00:00");
  EXPECT_EQ(row.news_headline, "Acme prices an offering");
  EXPECT_EQ(row.subscription_type, "basic");
  EXPECT_EQ(row.break_count, 2u);
  EXPECT_EQ(row.acceleration_ratio, 1.5);
  EXPECT_EQ(row.break_velocity, 0.5);
  EXPECT_EQ(row.move_from_close, -8.0);

  // Key order does not matter, and the array form in declaration order gives the same row.
  auto reversed = decode(ROW.reversed());
  ASSERT_TRUE(reversed);
  EXPECT_EQ(*reversed, row);
  auto array = decode(ROW.array_text());
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(*array, row);

  // The decoder guesses each key from the order of the record before. Here the fields whose name
  // begins the next one's ("alert_type" before "alert_type_code", "tier" before "tier_display")
  // come last, in turns with the declaration order, so that every guess made from one record is
  // wrong for the next and the wrongly guessed name is a prefix of the key.
  const JsonObject moved = ROW.without("alert_type")
                               .without("tier")
                               .plus("alert_type", quoted("lod_break"))
                               .plus("tier", quoted("B"));
  // Two turns give the order moved, ROW, moved, ROW. The first moved follows the array form, so
  // only the second comes straight after ROW. There "symbol" was last followed by "alert_type",
  // but the key that now comes is "alert_type_code", which a comparison of the guessed length
  // alone would take for a match.
  for (int turn = 0; turn < 2; ++turn) {
    for (const JsonObject* object : {&moved, &ROW}) {
      auto again = decode(*object);
      ASSERT_TRUE(again) << again.error().message();
      EXPECT_EQ(*again, row);
    }
  }
}

TEST_F(AlertRowDecode, RequiredOptionalAndDefaultedFields) {
  for (const auto& [name, value] : ROW.fields()) {
    SCOPED_TRACE(name);
    // Each field of ROW goes through exactly one of the three branches, then through the duplicate
    // check.
    if (REQUIRED.count(name)) {
      EXPECT_EQ(error(ROW.without(name)), "missing field `" + name + "`");
      EXPECT_FALSE(decode(ROW.with(name, "null")));
    } else if (DEFAULTED.count(name)) {
      EXPECT_TRUE(decode(ROW.without(name)));
      EXPECT_FALSE(decode(ROW.with(name, "null")));  // a default is for absence only
    } else {
      // Optional: absent and null alike give no value, and leave the rest of the row as it was.
      auto full = decode(ROW);
      auto absent = decode(ROW.without(name));
      auto null = decode(ROW.with(name, "null"));
      ASSERT_TRUE(absent) << absent.error().message();
      ASSERT_TRUE(null) << null.error().message();
      EXPECT_EQ(*absent, *null);
      // Guards against a field that is not read at all: its absence would then leave the row equal
      // to the full one.
      EXPECT_NE(*absent, *full);
    }
    // The second key carries the same value as the first, so repetition alone is the error, not a
    // conflict of values.
    EXPECT_EQ(error(ROW.plus(name, value)), "duplicate field `" + name + "`");
  }

  // All three defaults at once, and their values: the loop above only showed that each absence is
  // accepted.
  JsonObject bare = ROW;
  for (const std::string& name : DEFAULTED) bare = bare.without(name);
  auto row = decode(bare);
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_FALSE(row->has_breaking_news);
  EXPECT_TRUE(row->breaking_news_keywords.empty());
  EXPECT_TRUE(row->reversal_signals.empty());
  // reasoning is never shown but still required.
  EXPECT_EQ(error(ROW.without("reasoning")), "missing field `reasoning`");
}

// The feeds decode each message over the row of one before, to keep its strings' storage. Whatever
// came before, the row must equal a fresh decode: a field the new message lacks or nulls must not
// keep the old value, a shorter list must not keep old elements, and a message that failed half
// way must leave nothing behind.
TEST_F(AlertRowDecode, DecodingOverAUsedRowEqualsAFreshDecode) {
  // sparse ends up with just the 17 required keys. nulled keeps all 41, with the 21 optional ones
  // set to null.
  JsonObject sparse = ROW;
  JsonObject nulled = ROW;
  for (const auto& [name, value] : ROW.fields()) {
    if (REQUIRED.count(name)) continue;
    sparse = sparse.without(name);
    // Null is refused for the defaulted fields, so they keep their values here; otherwise the
    // whole message would fail and test nothing about nulls.
    if (!DEFAULTED.count(name)) nulled = nulled.with(name, "null");
  }
  const auto alert = [](const std::string& data) {
    return "{\"type\": \"Alert\", \"data\": " + data + "}";
  };
  // The order matters, as each text is decoded over what the one before left. Full then sparse
  // shows stale optional values, three reasons then one shows stale list elements, and a sparse
  // row right after the failing one shows leftovers of a half-read row. Status and Ping put
  // messages of another kind between two alerts.
  const std::string sequence[] = {
      alert(ROW.text()),
      alert(sparse.text()),
      alert(ROW.with("reasoning", R"(["one", "two", "a reason longer than the small buffer"])")
                .with("company_name", quoted("A company name longer than fifteen bytes"))
                .text()),
      alert(ROW.text()),
      alert(nulled.text()),
      alert(ROW.array_text()),
      alert(ROW.without("symbol").text()),  // fails after most fields are read
      alert(sparse.text()),
      alert(ROW.with("reasoning", "[]").text()),
      R"({"type": "Status", "data": {"connected": true}})",
      alert(ROW.reversed().text()),
      R"({"data": null, "type": "Ping"})",
      alert(sparse.text()),
  };
  MessageDecoder fresh;
  // Declared outside the loop so that it carries its content from one text to the next; inside,
  // every decode would start from an empty message.
  FeedMessage reused;
  for (const std::string& text : sequence) {
    SCOPED_TRACE(text);
    const auto expected = fresh.decode_server_message(text);
    const auto status = decoder_.decode_server_message(text, reused);
    // A fatal check, since the lines below read either the value or the error of both sides.
    ASSERT_EQ(bool(status), bool(expected));
    if (expected) {
      EXPECT_EQ(value_of(reused), *expected);
    } else {
      // Compared whole, not through without_offset, so the two decodes must agree on all of the
      // error text.
      EXPECT_EQ(status.error().message(), expected.error().message());
    }
  }
}

TEST_F(AlertRowDecode, ValueRules) {
  const struct {
    const char* field;
    std::string raw;
    const char* error;  // empty: accepted
  } cases[] = {
      {"tier", quoted("a"), "unknown variant `a`, expected one of `A`, `B`, `C`"},
      {"tier", R"({"A": null})", ""},
      {"tier", R"({"A": 1})", "invalid type: integer `1`, expected unit variant"},
      {"tier", R"({"A": null, "B": null})", "invalid length 2, expected map with a single key"},
      {"tier", R"({"D": null})", "unknown variant `D`, expected one of `A`, `B`, `C`"},
      {"tier", "1", "invalid type: integer `1`, expected enum QualityTier"},
      {"alert_type", quoted("HOD_BREAK"),
       "unknown variant `HOD_BREAK`, expected one of `hod_break`, `lod_break`, "
       "`volume_acceleration`, `top_reversal`, `bottom_reversal`, `squeeze`, `micro_squeeze`"},
      {"recommendation", quoted("take"),
       "unknown variant `take`, expected one of `TAKE`, `CAUTION`, `PASS`"},
      {"alert_type_code", quoted("HH"), "invalid value: string \"HH\", expected a character"},
      {"alert_type_code", quoted(""), "invalid value: string \"\", expected a character"},
      {"alert_type_code", quoted("\u03bc"), ""},
      {"alert_type_code", quoted("\\u00b5"), ""},
      {"alert_type_code", "72", "invalid type: integer `72`, expected a character"},
      {"volume", "1.5e6", "invalid type: floating point `1.5e6`, expected i64"},
      {"volume", "1500000.0", "invalid type: floating point `1500000.0`, expected i64"},
      {"volume", "-1500000", ""},
      {"volume", "9223372036854775807", ""},
      {"volume", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"volume", quoted("1500000"), "invalid type: string \"1500000\", expected i64"},
      {"sample_size", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"sample_size", "-2147483648", ""},
      {"break_count", "-1", "invalid value: integer `-1`, expected u32"},
      {"break_count", "4294967295", ""},
      {"price", "3", ""},
      {"price", "-2.5E-3", ""},
      {"price", quoted("3"), "invalid type: string \"3\", expected f64"},
      {"has_breaking_news", "1", "invalid type: integer `1`, expected a boolean"},
      {"reasoning", R"(["a", null])", "invalid type: null, expected a string"},
      {"reasoning", quoted("a"), "invalid type: string \"a\", expected a sequence"},
      {"reverse_split_date", quoted("2026-03-02"),
       "invalid RFC 3339 date-time \"2026-03-02\": "
       "a date without a time"},
      {"timestamp", quoted("2026-02-27T14:22:44+24:00"),
       "invalid RFC 3339 date-time \"2026-02-27T14:22:44+24:00\": zone offset out of range"},
      {"id", "7", ""},
      {"extra", R"({"nested": [1, 2, {"deeper": "x"}]})", ""},
      {"extra", "[1, tru]", "invalid JSON: The JSON element does not have the requested type."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.raw);
    const std::string got = error(ROW.with(c.field, c.raw));
    if (std::string_view(c.error).empty()) {
      EXPECT_EQ(got, "");
    } else if (std::string_view(c.error).starts_with("invalid JSON")) {
      // Only the prefix is compared for broken JSON, so the rest of the expected text in the table
      // does not take part.
      EXPECT_TRUE(got.starts_with("invalid JSON")) << got;
    } else {
      EXPECT_EQ(got, c.error);
    }
  }
  auto price = decode(ROW.with("price", "3"));
  ASSERT_TRUE(price);
  EXPECT_EQ(price->price, 3.0);
  auto escaped = decode(ROW.without("symbol").plus("sym\\u0062ol", quoted("ESC")));
  ASSERT_TRUE(escaped) << escaped.error().message();
  EXPECT_EQ(escaped->symbol, "ESC");
}

TEST_F(AlertRowDecode, ArrayFormNeedsEveryField) {
  // Without names a value is known only by its position, so even a missing optional field at the
  // end is an error: 41 - 1 gives length 40, and the extra value below gives 42.
  JsonObject short_row = ROW.without("move_from_close");
  EXPECT_EQ(without_offset(decode(short_row.array_text()).error()),
            "invalid length 40, expected struct AlertRow with 41 elements");
  EXPECT_EQ(without_offset(decode(ROW.plus("x", "1").array_text()).error()),
            "invalid length 42, expected struct AlertRow with 41 elements");
}

TEST_F(AlertRowDecode, TimesCarryTheLocalOffsetOfTheMachine) {
  // POSIX zone strings count the offset westward, so -1 means UTC+1. It names no summer time, so
  // the hour holds for any date. The zone must be set before the decode, which stores the offset
  // in the row.
  test::ScopedTimeZone zone("XXX-1");  // one hour east of UTC
  auto row = decode(ROW);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->timestamp.utc_offset, 1h);
  EXPECT_EQ(row->bar_timestamp->utc_offset, 1h);
  // Shown as 15:22:44 on that machine.
  const auto local = row->timestamp.utc + row->timestamp.utc_offset;
  // Subtracting the start of the local day leaves the time of day: 14:22:44 UTC plus 1h is
  // 15:22:44.
  const std::chrono::hh_mm_ss clock{local - std::chrono::floor<std::chrono::days>(local)};
  EXPECT_EQ(clock.hours(), 15h);
  EXPECT_EQ(clock.minutes(), 22min);
  EXPECT_EQ(clock.seconds(), 44s);
}

}  // namespace
}  // namespace orvane

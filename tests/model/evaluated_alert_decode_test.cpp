/*
 * Checks how MessageDecoder reads an evaluated alert, a flat JSON object whose details member is
 * an object tagged by its own type key. The tests vary MINIMAL, which holds just the required
 * keys, and compare the decoded record or the error text with what is expected. The details()
 * helper builds the tagged objects, and with_details() puts one into MINIMAL. Key order, decoding
 * over a used record, absent and null keys, number limits and every kind of details are covered.
 */
#include "json_fixture.hpp"
#include "model/decode.hpp"
#include "model/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using test::JsonObject;
using test::quoted;
using test::without_offset;

// Expected times pass through parse_rfc3339, so these tests show that the right text reaches the
// right field and not that the parser itself is correct.
UtcTime at(const char* text) {
  return parse_rfc3339(text).value();
}

// Carries no type key, because the same eleven fields serve two kinds: details() tags them as
// squeeze or as micro_squeeze.
const JsonObject SQUEEZE_FIELDS = {
    {"apex_bars", "7"},
    {"apex_price", "10.8"},
    {"high_slope", "-0.02"},
    {"low_slope", "0.03"},
    {"spread_pct", "1.25"},
    {"vwap", "10.4"},
    {"apex_vs_vwap_pct", "3.8"},
    {"candles_analyzed", "40"},
    {"shape", quoted("wedge")},
    {"message", quoted("tight")},
    {"bar_timestamp", quoted("2026-02-27T14:22:00Z")},
};

// Puts the tag first and the fields after it in their given order, so reversed() on the result
// moves the tag to the end. The type is quoted here, while the field values must already be JSON
// text.
JsonObject details(std::string_view type, const JsonObject& fields) {
  JsonObject out = {{"type", quoted(type)}};
  for (const auto& [k, v] : fields.fields()) out = out.plus(k, v);
  return out;
}

// Must stay above MINIMAL, whose initializer calls text() on it: objects at namespace scope in one
// source file are initialized in the order of their definitions. The two optional times are left
// out on purpose and are expected as nullopt further down.
const JsonObject HOD_DETAILS = details("hod_break", {{"previous_hod", "10.0"},
                                                     {"percent_above_hod", "2.0"},
                                                     {"break_count", "3"},
                                                     {"acceleration_ratio", "1.5"}});

// The required keys only: the alert group, quality_tier and the evaluation group.
const JsonObject MINIMAL = {
    {"symbol", quoted("ACME")},
    {"timestamp", quoted("2026-02-27T14:22:44Z")},
    {"alert_type", quoted("hod_break")},
    {"price", "10.2"},
    {"volume", "250000"},
    {"volume_ratio", "3.0"},
    {"session", quoted("regular")},
    {"details", HOD_DETAILS.text()},
    {"quality_tier", quoted("A")},
    {"recommendation", quoted("TAKE")},
    {"confidence_score", "0.9"},
    {"reasoning", R"(["strong"])"},
    {"evaluation_latency_us", "1200"},
};

// The decoder lives as long as one test, so all decodes of a test run through the same one.
class EvaluatedAlertDecode : public ::testing::Test {
 protected:
  Result<EvaluatedAlert> decode(std::string_view text) {
    return decoder_.decode_evaluated_alert(text);
  }
  Result<EvaluatedAlert> decode(const JsonObject& object) { return decode(object.text()); }
  // Gives an empty string when the record is accepted, which is how the tables below spell
  // success.
  std::string error(const JsonObject& object) {
    auto result = decode(object);
    return result ? std::string() : without_offset(result.error());
  }
  // Replaces only details; alert_type stays hod_break even when the new details are of another
  // kind.
  JsonObject with_details(const JsonObject& d) { return MINIMAL.with("details", d.text()); }

  MessageDecoder decoder_;
};

TEST_F(EvaluatedAlertDecode, FixtureInAnyKeyOrder) {
  const std::string text = test::read_fixture("evaluated_alert.json");
  auto result = decode(text);
  ASSERT_TRUE(result) << result.error().message();
  const EvaluatedAlert& e = *result;
  EXPECT_EQ(e.symbol, "AMD");
  EXPECT_EQ(e.timestamp, at("2026-02-27T14:22:44.125Z"));
  EXPECT_EQ(e.session, TradingSession::regular);
  EXPECT_EQ(e.quality_tier, QualityTier::B);
  EXPECT_EQ(e.market_cap, 295400000000.0);
  EXPECT_EQ(e.is_etf, false);
  EXPECT_FALSE(e.reverse_split_date.has_value());
  EXPECT_EQ(e.latest_news_ts, at("2026-02-27T13:58:12.5Z"));
  EXPECT_EQ(e.total_points, 7);
  EXPECT_EQ(e.evaluation_latency_us, 1840u);
  // The values are matched by position. Two optional times stand side by side here, so swapping
  // them would still compile and only the comparison would tell.
  const HodBreakDetails expected{
      181.9, 0.27, 3, at("2026-02-27T14:22:00Z"), at("2026-02-27T14:21:14.125Z"), 1.6};
  EXPECT_EQ(e.details, AlertDetails{expected});

  // Details first and symbol last, and the tag last inside details: the same record.
  JsonObject reordered = MINIMAL.reversed();
  // The reversed details put type last, so the decoder meets the fields before it knows which kind
  // they belong to.
  auto a = decode(MINIMAL);
  auto b = decode(reordered.with("details", HOD_DETAILS.reversed().text()));
  ASSERT_TRUE(a) << a.error().message();
  ASSERT_TRUE(b) << b.error().message();
  EXPECT_EQ(*a, *b);
}

// The RabbitMQ feed decodes each body over the record of one before: whatever that record held
// (every optional set, another kind of details, what an error left), the result is a fresh
// decode's, and so is the error.
TEST_F(EvaluatedAlertDecode, OverARecordEqualsAFreshDecode) {
  // Each body is chosen for what the one before leaves. The fixture sets optional fields that
  // MINIMAL lacks, top_reversal replaces hod_break details with another kind, and the body without
  // symbol fails over that record before the fixture is read again. The array is refused as a
  // whole, and the last body must decode cleanly after it.
  const std::vector<std::string> sequence = {
      test::read_fixture("evaluated_alert.json"),
      MINIMAL.text(),
      MINIMAL.with("alert_type", quoted("top_reversal"))
          .with("details", details("top_reversal", {{"tier", quoted("t")},
                                                    {"gain_from_recent_low_pct", "12.0"},
                                                    {"hod", "11.25"},
                                                    {"hod_breaks", "2"},
                                                    {"signals", R"(["a", "b"])"},
                                                    {"message", quoted("m")}})
                               .text())
          .text(),
      MINIMAL.without("symbol").text(),
      test::read_fixture("evaluated_alert.json"),
      R"([1, 2])",
      MINIMAL.with("company_name", quoted("A company name longer than an inline buffer")).text(),
  };
  MessageDecoder fresh;
  // Outlives the loop so that every body is decoded over the remains of the earlier ones.
  EvaluatedAlert reused;
  int decoded = 0;
  for (const std::string& text : sequence) {
    SCOPED_TRACE(text);
    const auto expected = fresh.decode_evaluated_alert(text);
    const auto status = decoder_.decode_evaluated_alert(text, reused);
    // Stops the test on a mismatch, because the branches below read the value or the error of both
    // sides.
    ASSERT_EQ(bool(status), bool(expected));
    if (expected) {
      ++decoded;
      EXPECT_EQ(reused, *expected);
    } else {
      EXPECT_EQ(status.error().message(), expected.error().message());
    }
  }
  // The loop only compares two decodes with each other, so it would also pass if a change to
  // MINIMAL made every body fail alike. The count rules that out: 7 bodies less 2 errors is 5.
  EXPECT_EQ(decoded, 5) << "two of the bodies are errors, the rest records";
}

TEST_F(EvaluatedAlertDecode, RequiredAndOptionalKeys) {
  auto minimal = decode(MINIMAL);
  ASSERT_TRUE(minimal) << minimal.error().message();
  EXPECT_FALSE(minimal->company_name.has_value());
  EXPECT_FALSE(minimal->breaking_news_keywords.has_value());
  EXPECT_FALSE(minimal->data_source.has_value());
  EXPECT_EQ(minimal->total_points, 0);  // absent total_points is 0

  // MINIMAL serves as the list of required keys here: a key added to it that is not required fails
  // the first check.
  for (const auto& [name, value] : MINIMAL.fields()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error(MINIMAL.without(name)), "missing field `" + name + "`");
    EXPECT_EQ(error(MINIMAL.plus(name, value)), "duplicate field `" + name + "`");
  }
  // None of these is in MINIMAL, so each decode adds the key with null, which must count as no
  // value.
  const char* const optional[] = {"company_name",
                                  "avg_volume",
                                  "float_shares",
                                  "is_etf",
                                  "breaking_news_keywords",
                                  "latest_news_ts",
                                  "data_source",
                                  "historical_win_rate",
                                  "sample_size"};
  for (const char* name : optional) {
    auto result = decode(MINIMAL.with(name, "null"));
    // error() is reached only when the check fails, since GoogleTest evaluates the streamed text
    // only then.
    EXPECT_TRUE(result) << name << ": " << result.error().message();
  }
  // The key is added twice because MINIMAL lacks it. This shows that repeats are refused for
  // optional keys as well, here with two different values.
  EXPECT_EQ(error(MINIMAL.plus("company_name", "\"A\"").plus("company_name", "\"B\"")),
            "duplicate field `company_name`");
  EXPECT_TRUE(decode(MINIMAL.plus("unrelated", R"({"a": [null]})")));
}

TEST_F(EvaluatedAlertDecode, ValueRules) {
  // An empty error means accepted. 18446744073709551615 is the largest u64 and passes, one more is
  // refused. total_points may be absent and is then 0, yet null is an error: a default does not
  // make a field nullable. A unit variant such as session may also be written as an object with a
  // single null member.
  const struct {
    const char* field;
    std::string raw;
    const char* error;
  } cases[] = {
      {"session", quoted("Regular"),
       "unknown variant `Regular`, expected one of `premarket`, `regular`, `afterhours`, "
       "`unknown`"},
      {"session", R"({"afterhours": null})", ""},
      {"evaluation_latency_us", "-1", "invalid value: integer `-1`, expected u64"},
      {"evaluation_latency_us", "18446744073709551615", ""},
      {"evaluation_latency_us", "18446744073709551616",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"total_points", "null", "invalid type: null, expected i32"},
      {"total_points", "-7", ""},
      {"quality_tier", quoted("c"), "unknown variant `c`, expected one of `A`, `B`, `C`"},
      {"volume", "2.5e5", "invalid type: floating point `2.5e5`, expected i64"},
      {"reverse_split_date", quoted("2026-03-02"),
       "invalid RFC 3339 date-time \"2026-03-02\": a date without a time"},
      {"details", "[]", "invalid type: sequence, expected internally tagged enum AlertDetails"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.raw);
    EXPECT_EQ(error(MINIMAL.with(c.field, c.raw)), c.error);
  }
  // The text must be exactly one object: neither an array around it nor a second value after it is
  // accepted, while trailing white space is.
  EXPECT_FALSE(decode("[" + MINIMAL.text() + "]"));
  EXPECT_FALSE(decode(MINIMAL.text() + " {}"));
  EXPECT_TRUE(decode(MINIMAL.text() + " \n"));
}

TEST_F(EvaluatedAlertDecode, DetailsKinds) {
  // The three extra values sit beside the squeeze fields in the JSON, although the C++ struct
  // nests a SqueezeDetails inside it.
  const JsonObject micro_fields = SQUEEZE_FIELDS.plus("high_r_squared", "0.9")
                                      .plus("low_r_squared", "0.8")
                                      .plus("avg_volume", "120000.5");
  // One case for each of the seven kinds. Optional fields missing from the JSON are expected as
  // nullopt: top_reversal has no rsi here, while bottom_reversal gives 28.5 in the same position.
  const struct {
    JsonObject details;
    AlertDetails expected;
  } cases[] = {
      {HOD_DETAILS, HodBreakDetails{10.0, 2.0, 3, std::nullopt, std::nullopt, 1.5}},
      {details("lod_break", {{"previous_lod", "9.0"},
                             {"percent_below_lod", "1.0"},
                             {"break_count", "1"},
                             {"first_break_ts", quoted("2026-02-27T14:20:00Z")}}),
       LodBreakDetails{9.0, 1.0, 1, std::nullopt, at("2026-02-27T14:20:00Z")}},
      {details("volume_acceleration", {{"acceleration_ratio", "2.5"},
                                       {"early_volume_avg", "1000"},
                                       {"recent_volume_avg", "2500"},
                                       {"recent_volume_total", "25000"},
                                       {"window_seconds", "300"}}),
       VolumeAccelerationDetails{2.5, 1000, 2500, 25000, 300, std::nullopt, std::nullopt}},
      {details("top_reversal", {{"tier", quoted("strong")},
                                {"gain_from_recent_low_pct", "12.0"},
                                {"hod", "11.0"},
                                {"hod_breaks", "4"},
                                {"signals", R"(["wick", "rsi"])"},
                                {"message", quoted("top")}}),
       TopReversalDetails{"strong", 12.0, 11.0, 4, {"wick", "rsi"}, std::nullopt, "top"}},
      {details("bottom_reversal", {{"tier", quoted("weak")},
                                   {"decline_from_recent_high_pct", "8.0"},
                                   {"lod", "9.8"},
                                   {"lod_breaks", "2"},
                                   {"signals", "[]"},
                                   {"rsi", "28.5"},
                                   {"message", quoted("bottom")}}),
       BottomReversalDetails{"weak", 8.0, 9.8, 2, {}, 28.5, "bottom"}},
      {details("squeeze", SQUEEZE_FIELDS),
       SqueezeDetails{7, 10.8, -0.02, 0.03, 1.25, 10.4, 3.8, 40, "wedge", "tight",
                      at("2026-02-27T14:22:00Z")}},
      {details("micro_squeeze", micro_fields),
       MicroSqueezeDetails{SqueezeDetails{7, 10.8, -0.02, 0.03, 1.25, 10.4, 3.8, 40, "wedge",
                                          "tight", at("2026-02-27T14:22:00Z")},
                           0.9, 0.8, 120000.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details.text());
    auto result = decode(with_details(c.details));
    ASSERT_TRUE(result) << result.error().message();
    // Variants are equal only if they hold the same alternative, so this checks the chosen kind as
    // well as its values.
    EXPECT_EQ(result->details, c.expected);
    // Tag last, fields reversed: the same details.
    auto reversed = decode(with_details(c.details.reversed()));
    ASSERT_TRUE(reversed) << reversed.error().message();
    EXPECT_EQ(reversed->details, c.expected);
  }
}

TEST_F(EvaluatedAlertDecode, DetailsRules) {
  // Leaves out high_r_squared, low_r_squared and avg_volume, which a micro_squeeze may lack.
  const JsonObject micro = details("micro_squeeze", SQUEEZE_FIELDS);
  auto defaults = decode(with_details(micro));
  ASSERT_TRUE(defaults) << defaults.error().message();
  // std::get throws if the tag led to another alternative, for example a plain SqueezeDetails.
  const auto& m = std::get<MicroSqueezeDetails>(defaults->details);
  EXPECT_EQ(m.avg_volume, 0.0);
  EXPECT_EQ(m.high_r_squared, 0.0);

  // Two sorts of omissible fields behave differently on null: acceleration_ratio of hod_break is
  // optional and takes it, avg_volume of micro_squeeze has the default 0.0 and refuses it. In the
  // last case previous_hod means nothing to lod_break and is passed over, so the error names the
  // missing previous_lod, even though alert_type still says hod_break.
  const struct {
    JsonObject details;
    const char* error;
  } cases[] = {
      {micro.without("vwap"), "missing field `vwap`"},
      {micro.with("avg_volume", "null"), "invalid type: null, expected f64"},
      {HOD_DETAILS.without("break_count"), "missing field `break_count`"},
      {HOD_DETAILS.without("acceleration_ratio"), ""},
      {HOD_DETAILS.with("acceleration_ratio", "null"), ""},
      {HOD_DETAILS.with("break_count", "2.0"), "invalid type: floating point `2.0`, expected u32"},
      {HOD_DETAILS.without("type"), "missing field `type`"},
      {HOD_DETAILS.plus("type", quoted("hod_break")), "duplicate field `type`"},
      {HOD_DETAILS.plus("break_count", "4"), "duplicate field `break_count`"},
      {HOD_DETAILS.with("type", quoted("HOD_BREAK")),
       "unknown variant `HOD_BREAK`, expected one of `hod_break`, `lod_break`, "
       "`volume_acceleration`, `top_reversal`, `bottom_reversal`, `squeeze`, `micro_squeeze`"},
      {HOD_DETAILS.plus("unknown", "[1, {\"a\": 2}]"), ""},
      // The kind decides the fields, whatever alert_type says.
      {details("lod_break", {{"previous_hod", "1"}}), "missing field `previous_lod`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details.text());
    // Errors inside details come out with the same wording as those of the outer record, without a
    // path to the nested object.
    EXPECT_EQ(error(with_details(c.details)), c.error);
  }
}

}  // namespace
}  // namespace orvane

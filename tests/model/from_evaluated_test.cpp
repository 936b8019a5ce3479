/*
 * Checks how AlertRow::from_evaluated turns an EvaluatedAlert into the row shown for it: copied
 * fields, formatted texts, values that depend on the kind of alert, and the overload that writes
 * over an existing row. The tests build their input with alert_with, which puts a fixed baseline
 * around one details value, and with_every_option can then fill the optional inputs on top. The
 * baseline's price of 10.5 and time of 14:22:44Z enter many expected moves and velocities, so
 * changing either means recomputing those. No test leaves state behind for another.
 */
#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"
#include "model/rfc3339.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// For well-formed literals: the parse result is unwrapped here with no error branch of its own.
UtcTime at(const char* text) {
  return parse_rfc3339(text).value();
}

EvaluatedAlert alert_with(AlertDetails details, double price = 10.5) {
  EvaluatedAlert e;
  e.symbol = "ACME";
  e.timestamp = at("2026-02-27T14:22:44Z");
  // The kind follows from which alternative `details` holds, so the enumerators of AlertType have
  // to stand in the same order as the alternatives of AlertDetails. Reordering one without the
  // other breaks TypeNamesAndCodes.
  e.alert_type = static_cast<AlertType>(details.index());
  e.price = price;
  // Above 2,147,483,647, so a volume squeezed through a signed 32-bit integer on its way to the
  // row would not compare equal.
  e.volume = 2500000000;
  e.volume_ratio = 3.5;
  e.session = TradingSession::premarket;
  e.details = std::move(details);
  e.quality_tier = QualityTier::B;
  e.recommendation = TradeRecommendation::PASS;
  e.confidence_score = 0.3;
  e.reasoning = {"thin"};
  e.total_points = 9;
  e.evaluation_latency_us = 77;
  return e;
}

// `e` with every optional input given a value.
EvaluatedAlert with_every_option(EvaluatedAlert e) {
  e.data_source = "polygon";
  e.country = "CA";
  e.company_name = "Acme";
  e.sector = "Tech";
  e.industry = "Software";
  e.news_headline = "Headline";
  e.subscription_type = "premium";
  e.float_shares = 12300000;
  e.short_percent = 15.4;
  e.reverse_split_date = at("2026-03-02T00:00:00Z");
  e.news_sentiment = 0.5f;
  e.market_cap = 1500000.0;
  // Written with an offset on purpose: 13:58:12.5 at +01:00 is 12:58:12.5 in UTC, and the row has
  // to show the UTC form.
  e.latest_news_ts = at("2026-02-27T13:58:12.5+01:00");
  e.breaking_news_keywords = std::vector<std::string>{"fda"};
  e.has_breaking_news = true;
  e.historical_win_rate = 0.6;
  e.sample_size = 31;
  return e;
}

TEST(FromEvaluated, CommonFieldsAndDisplayTexts) {
  EvaluatedAlert e = with_every_option(alert_with(HodBreakDetails{10.0, 5.0, 1, {}, {}, {}}));

  const AlertRow row = AlertRow::from_evaluated(e);
  EXPECT_EQ(row.timestamp.utc, e.timestamp);
  EXPECT_EQ(row.symbol, "ACME");
  EXPECT_EQ(row.price, 10.5);
  EXPECT_EQ(row.volume, 2500000000);
  // 2,500,000,000 / 1,000,000 = 2500.0: a volume in the billions is still written in millions.
  EXPECT_EQ(row.volume_display, "2500.0M");
  EXPECT_EQ(row.volume_ratio, 3.5);
  EXPECT_EQ(row.tier, QualityTier::B);
  EXPECT_EQ(row.tier_display, "B");
  EXPECT_EQ(row.data_source, "polygon");
  EXPECT_EQ(row.country, "CA");
  EXPECT_EQ(row.company_name, "Acme");
  EXPECT_EQ(row.sector, "Tech");
  EXPECT_EQ(row.industry, "Software");
  EXPECT_EQ(row.news_headline, "Headline");
  EXPECT_EQ(row.subscription_type, "premium");
  EXPECT_EQ(row.float_shares, 12300000);
  // Two inputs make this text: 12,300,000 shares give 12.3M, and the short percent of 15.4 is
  // shown without decimals as 15%.
  EXPECT_EQ(row.float_display, "12.3M(15%)");
  EXPECT_EQ(row.short_percent, 15.4);
  EXPECT_EQ(row.reverse_split_date, e.reverse_split_date);
  EXPECT_EQ(row.news_sentiment, 0.5f);
  // No decimals here: 1,500,000 is 1.5 million and is written as 2.
  EXPECT_EQ(row.market_cap_display, "$2M");
  EXPECT_EQ(row.latest_news_ts, "2026-02-27T12:58:12.500+00:00");
  EXPECT_EQ(row.breaking_news_keywords, std::vector<std::string>{"fda"});
  EXPECT_TRUE(row.has_breaking_news);
  EXPECT_EQ(row.recommendation, TradeRecommendation::PASS);
  EXPECT_EQ(row.confidence_score, 0.3);
  EXPECT_EQ(row.historical_win_rate, 0.6);
  EXPECT_EQ(row.sample_size, 31);
  EXPECT_EQ(row.reasoning, std::vector<std::string>{"thin"});

  // Without the optional inputs the derived texts have no value either.
  const AlertRow bare = AlertRow::from_evaluated(alert_with(HodBreakDetails{}));
  EXPECT_FALSE(bare.float_display.has_value());
  EXPECT_FALSE(bare.market_cap_display.has_value());
  EXPECT_FALSE(bare.latest_news_ts.has_value());
  // Missing keywords turn into an empty list, unlike the texts above, which stay without a value.
  EXPECT_TRUE(bare.breaking_news_keywords.empty());
  EXPECT_FALSE(bare.has_breaking_news);
  EXPECT_FALSE(bare.historical_win_rate.has_value());

  // A copy that differs from `e` in one field, so the missing bracket can come from nothing but
  // the short percent.
  EvaluatedAlert no_short = e;
  no_short.short_percent.reset();
  EXPECT_EQ(AlertRow::from_evaluated(no_short).float_display, "12.3M");
}

TEST(FromEvaluated, TypeNamesAndCodes) {
  const struct {
    AlertDetails details;
    const char* display;
    const char* code;
  } cases[] = {
      {HodBreakDetails{}, "HOD Break", "H"},
      {LodBreakDetails{}, "LOD Break", "L"},
      {VolumeAccelerationDetails{}, "Volume Accel", "V"},
      {TopReversalDetails{}, "Top Reversal", "T"},
      {BottomReversalDetails{}, "Bottom Reversal", "B"},
      {SqueezeDetails{}, "Squeeze", "S"},
      {MicroSqueezeDetails{}, "Micro Squeeze", "M"},
  };
  for (const auto& c : cases) {
    const AlertRow row = AlertRow::from_evaluated(alert_with(c.details));
    EXPECT_EQ(row.alert_type, static_cast<AlertType>(c.details.index()));
    EXPECT_EQ(row.alert_type_display, c.display);
    EXPECT_EQ(row.alert_type_code, c.code);
  }
}

TEST(FromEvaluated, KindSpecificValues) {
  const UtcTime bar = at("2026-02-27T14:22:00Z");
  const struct {
    const char* name;
    AlertDetails details;
    // Expected values follow from the baseline price of 10.5. Breaks and top reversals subtract
    // their level from it, as in 10.5 - 10.25 = 0.25. Bottom reversals and both squeezes subtract
    // the price from their level, as in 11.0 - 10.5 = 0.5. Volume alerts have no move and give 0.
    double move_amount;
    // Taken over from the details, but with the sign turned for low breaks and bottom reversals:
    // 1.5 becomes -1.5. A volume alert without a change gives 0.
    double move_percent;
    // The ties show how the numbers are rounded. 2.25 and 1.25 are exact in binary and go to the
    // even digit, giving 2.2 and 1.2, while 0.35 is stored slightly below its decimal value and
    // gives 0.3.
    const char* text;
    bool has_bar_time;
    std::vector<std::string> reversal_signals;
  } cases[] = {
      {"hod", HodBreakDetails{10.25, 2.4, 2, bar, {}, 1.5}, 0.25, 2.4, "Lvl: $10.25", true, {}},
      {"lod",
       LodBreakDetails{10.756, 1.5, 2, bar, {}},
       10.5 - 10.756,
       -1.5,
       "Lvl: $10.76",
       true,
       {}},
      {"volume",
       VolumeAccelerationDetails{2.25, 1, 2, 3, 60, 4.5, bar},
       0.0,
       4.5,
       "2.2x accel",
       true,
       {}},
      {"volume without change",
       VolumeAccelerationDetails{2.0, 1, 2, 3, 60, {}, {}},
       0.0,
       0.0,
       "2.0x accel",
       false,
       {}},
      {"top",
       TopReversalDetails{"t", 12.0, 11.25, 3, {"a", "b", "c"}, {}, "m"},
       10.5 - 11.25,
       12.0,
       "3 signals",
       false,
       {"a", "b", "c"}},
      {"bottom",
       BottomReversalDetails{"t", 8.0, 9.80, 1, {"x"}, 30.0, "m"},
       9.80 - 10.5,
       -8.0,
       "1 signals",
       false,
       {"x"}},
      {"squeeze",
       SqueezeDetails{7, 11.0, 0, 0, 1.25, 0, 3.5, 0, "", "", bar},
       0.5,
       3.5,
       "apex 7b, 1.2% spread",
       true,
       {}},
      {"micro",
       MicroSqueezeDetails{SqueezeDetails{5, 10.0, 0, 0, 0.35, 0, -1.0, 0, "", "", {}}, 0.9, 0.9,
                           1000.0},
       -0.5,
       -1.0,
       "apex 5b, 0.3% spread",
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AlertRow row = AlertRow::from_evaluated(alert_with(c.details));
    // Amounts are differences of doubles and get a tolerance of a few units in the last place.
    // Percentages are copied or negated, which loses nothing, so they are compared exactly.
    EXPECT_DOUBLE_EQ(row.move_amount, c.move_amount);
    EXPECT_EQ(row.move_percent, c.move_percent);
    EXPECT_EQ(row.details, c.text);
    EXPECT_EQ(row.bar_timestamp.has_value(), c.has_bar_time);
    if (c.has_bar_time) {
      EXPECT_EQ(row.bar_timestamp->utc, bar);
    }
    EXPECT_EQ(row.reversal_signals, c.reversal_signals);
    // These four belong to high-of-day breaks alone. The test asks whether a value is present, so
    // even a stored 0 would fail it.
    if (!std::holds_alternative<HodBreakDetails>(c.details)) {
      EXPECT_FALSE(row.break_count || row.acceleration_ratio || row.break_velocity ||
                   row.move_from_close);
    }
  }
  // 10.50 against a low of 9.80 is a move of -0.70.
  const AlertRow bottom =
      AlertRow::from_evaluated(alert_with(BottomReversalDetails{"t", 1.0, 9.80, 1, {}, {}, "m"}));
  EXPECT_NEAR(bottom.move_amount, -0.70, 1e-12);
}

TEST(FromEvaluated, HighOfDayBreakExtras) {
  // Must equal the timestamp alert_with sets, because the velocity is measured from the first
  // break to the alert's own time.
  const UtcTime alert_time = at("2026-02-27T14:22:44Z");
  const auto hod = [&](std::uint32_t breaks, std::optional<UtcTime> first) {
    return alert_with(HodBreakDetails{10.0, 5.0, breaks, {}, first, 1.8});
  };

  // 90 s are 1.5 minutes, and 3 breaks / 1.5 minutes = 2.0 breaks a minute.
  const AlertRow three = AlertRow::from_evaluated(hod(3, alert_time - 90s));
  EXPECT_EQ(three.break_count, 3u);
  EXPECT_EQ(three.acceleration_ratio, 1.8);
  EXPECT_EQ(three.break_velocity, 2.0);

  // Whole seconds only: 90.9 s counts as 90 s.
  EXPECT_EQ(AlertRow::from_evaluated(hod(3, alert_time - 90900ms)).break_velocity, 2.0);
  // No velocity without a positive number of whole seconds and more than one break: a first break
  // after the alert gives negative time, 500 ms is cut to 0 s and would be a division by zero, a
  // single break is no rate, and without a first break there is nothing to measure from.
  EXPECT_FALSE(AlertRow::from_evaluated(hod(3, alert_time + 30s)).break_velocity);
  EXPECT_FALSE(AlertRow::from_evaluated(hod(3, alert_time - 500ms)).break_velocity);
  EXPECT_FALSE(AlertRow::from_evaluated(hod(1, alert_time - 90s)).break_velocity);
  EXPECT_FALSE(AlertRow::from_evaluated(hod(3, std::nullopt)).break_velocity);

  EvaluatedAlert with_close = hod(3, std::nullopt);
  with_close.previous_close = 8.4;
  // (10.5 - 8.4) / 8.4 * 100 = 25. A previous close of zero or below cannot serve as the base and
  // gives no value.
  EXPECT_DOUBLE_EQ(*AlertRow::from_evaluated(with_close).move_from_close, 25.0);
  with_close.previous_close = 0.0;
  EXPECT_FALSE(AlertRow::from_evaluated(with_close).move_from_close);
  with_close.previous_close = -1.0;
  EXPECT_FALSE(AlertRow::from_evaluated(with_close).move_from_close);
  with_close.previous_close.reset();
  EXPECT_FALSE(AlertRow::from_evaluated(with_close).move_from_close);

  EvaluatedAlert no_ratio = alert_with(HodBreakDetails{10.0, 5.0, 3, {}, {}, {}});
  EXPECT_FALSE(AlertRow::from_evaluated(no_ratio).acceleration_ratio);
}

// The main loop writes each evaluated alert over a row the list let go: whatever the row held
// before (another kind, every optional set, none set), the result is the fresh conversion's.
TEST(FromEvaluated, OverARecycledRowEqualsAFreshConversion) {
  const UtcTime bar = at("2026-02-27T14:22:00Z");
  EvaluatedAlert rich =
      with_every_option(alert_with(HodBreakDetails{10.0, 5.0, 3, bar, bar - 90s, 1.8}));
  rich.previous_close = 8.4;
  rich.company_name = "Acme Holdings International Incorporated";
  rich.news_headline = "A headline longer than any inline string buffer";
  rich.breaking_news_keywords = std::vector<std::string>{"fda", "merger"};
  // The order matters: the full alert comes before sparser ones, so leftovers would show, and
  // returns after them, so every optional has to be filled again. The bare HodBreakDetails{}
  // checks a kind with nothing set.
  const std::vector<EvaluatedAlert> alerts = {
      rich,
      alert_with(LodBreakDetails{10.756, 1.5, 2, bar, {}}),
      alert_with(TopReversalDetails{"t", 12.0, 11.25, 3, {"a", "b", "c"}, {}, "m"}),
      alert_with(HodBreakDetails{}),
      alert_with(VolumeAccelerationDetails{2.0, 1, 2, 3, 60, {}, {}}),
      rich,
      alert_with(BottomReversalDetails{"t", 8.0, 9.80, 1, {"x"}, 30.0, "m"}),
      alert_with(MicroSqueezeDetails{SqueezeDetails{5, 10.0, 0, 0, 0.35, 0, -1.0, 0, "", "", {}},
                                     0.9, 0.9, 1000.0}),
      rich,
  };
  // Declared outside the loop and never reset, so each conversion starts from what the previous
  // alert left behind.
  AlertRow row;
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "alert " << i);
    AlertRow::from_evaluated(alerts[i], row);
    EXPECT_EQ(row, AlertRow::from_evaluated(alerts[i]));
  }
}

// Time stamps centuries apart, further than a 64-bit count of nanoseconds reaches.
TEST(FromEvaluated, BreakVelocityAcrossCenturies) {
  const auto hod_at = [](const char* alert_time, const char* first_break) {
    EvaluatedAlert e = alert_with(HodBreakDetails{10.0, 5.0, 3, {}, at(first_break), {}});
    // Set after alert_with, which has already written the baseline time.
    e.timestamp = at(alert_time);
    return AlertRow::from_evaluated(e);
  };
  // The alert 321 years before its first break: negative minutes, no velocity.
  const AlertRow early = hod_at("1705-02-27T14:22:44.125Z", "2026-02-27T14:22:44Z");
  EXPECT_FALSE(early.break_velocity);
  EXPECT_EQ(early.timestamp.utc, at("1705-02-27T14:22:44.125Z"));

  // Year 0000 to year 9999: 3,652,425 days less one second.
  const AlertRow widest = hod_at("9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z");
  // Ten thousand Gregorian years average 365.2425 days, which gives the 3,652,425. The missing
  // second is there because the last time is 23:59:59 and not midnight.
  const double minutes = static_cast<double>(3'652'425LL * 86'400 - 1) / 60.0;
  EXPECT_DOUBLE_EQ(*widest.break_velocity, 3.0 / minutes);
}

}  // namespace
}  // namespace orvane

// The evaluated-alert bodies of orvane-sim, without a broker: every body the generator makes must
// decode with the program's decoder into a record that agrees with its symbol, its kind and its
// session, and rows and bodies must walk the same prices.
#include "generator/alert_generator.hpp"
#include "generator/catalog.hpp"
#include "model/alert_row.hpp"
#include "model/decode.hpp"
#include "generator/time_text.hpp"
#include "generator/trading_session.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-03-02T14:30:05.250000Z, a Monday morning in New York.
const Instant START = sys_days{year{2026} / 3 / 2} + 14h + 30min + 5s + 250ms;
// 97 s apart, 3000 bodies span three and a half days, every session of each day.
constexpr auto STEP = 97s;
// Enough bodies for the rare cases to turn up, since the tests below want each kind, tier, session
// and optional key at least once. The last body is stamped 2999 * 97 s = 290903 s after START,
// late on the Thursday.
constexpr std::size_t BODIES = 3000;

// A pure function of the index, so a test can work out the expected stamp of body i again without
// storing it: i = 2 gives START + 194 s, 14:33:19.25. The cast keeps the multiplication in signed
// numbers, as durations are.
Instant instant_of(std::size_t i) {
  return START + STEP * static_cast<int>(i);
}

// Linear search of the catalogue. A symbol it does not hold throws, which gtest reports as a
// failure of the running test, so no alert is ever compared with the wrong profile.
const SymbolProfile& profile_of(const std::string& symbol) {
  for (const SymbolProfile& profile : symbol_universe()) {
    if (profile.symbol == symbol) return profile;
  }
  throw std::out_of_range(symbol);
}

// What was made beside what the decoder read from it. The tests unpack it with structured bindings
// as [body, alert], so the order of the two members matters.
struct Sample {
  Json body;
  EvaluatedAlert alert;
};

// Makes the stream once and lets all tests of the suite read it through a const accessor. No test
// may depend on another having run, and none can change the samples.
class SimEvaluatedStream : public ::testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite. One generator makes all bodies in
  // time order, because each body depends on the prices the earlier ones left behind.
  static void SetUpTestSuite() {
    samples_ = new std::vector<Sample>;
    AlertGenerator generator(20260302);
    MessageDecoder decoder;
    for (std::size_t i = 0; i < BODIES; ++i) {
      Json body = generator.next_evaluated_alert(instant_of(i));
      auto decoded = decoder.decode_evaluated_alert(body.dump());
      // A body that does not decode fails the first test below with the decoder's message.
      if (!decoded) {
        // The loop ends at the first bad body and the sample list stays short. The text kept here
        // is what makes SetUp stop the tests from reading that short list.
        failure_ = std::string(decoded.error().message()) + "\n" + body.dump();
        return;
      }
      // The body is moved only now, after the failure branch above, which still needs it for its
      // message.
      samples_->push_back({std::move(body), std::move(*decoded)});
    }
  }
  static void TearDownTestSuite() { delete samples_; }

  // A fatal failure in SetUp makes gtest skip the test body, so after a decoding failure no test
  // goes on to index samples that were never made.
  void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }

  static const std::vector<Sample>& samples() { return *samples_; }

 private:
  // Static because gtest builds a new fixture object for each test. A pointer lets the stream be
  // made when the suite starts and freed when it ends.
  static inline std::vector<Sample>* samples_ = nullptr;
  static inline std::string failure_;
};

TEST_F(SimEvaluatedStream, EveryBodyDecodesStampedAtItsInstantInItsSession) {
  // Fatal, because the loop below indexes up to BODIES without a further check.
  ASSERT_EQ(samples().size(), BODIES);
  for (std::size_t i = 0; i < BODIES; ++i) {
    const EvaluatedAlert& alert = samples()[i].alert;
    EXPECT_EQ(alert.timestamp, instant_of(i));
    EXPECT_EQ(alert.session, trading_session_at(instant_of(i))) << samples()[i].body.dump();
  }
}

TEST_F(SimEvaluatedStream, EveryKindTierAndSessionAppearsAndDetailsMatchTheKind) {
  std::set<AlertType> kinds;
  std::set<QualityTier> tiers;
  std::set<TradingSession> sessions;
  for (const auto& [body, alert] : samples()) {
    // Holds only while the variant lists its alternatives in the order of the AlertType values.
    // Reordering one without the other breaks this line.
    EXPECT_EQ(alert.details.index(), static_cast<std::size_t>(alert.alert_type)) << body.dump();
    kinds.insert(alert.alert_type);
    tiers.insert(alert.quality_tier);
    sessions.insert(alert.session);
  }
  EXPECT_EQ(kinds.size(), std::size(ALERT_TYPES));
  EXPECT_EQ(tiers, (std::set{QualityTier::A, QualityTier::B, QualityTier::C}));
  // Only these three sessions are demanded. A further session value in the stream would not fail
  // the test.
  for (const TradingSession session :
       {TradingSession::premarket, TradingSession::regular, TradingSession::afterhours}) {
    EXPECT_TRUE(sessions.contains(session)) << json_name(session);
  }
}

// Optional keys are there sometimes and missing sometimes: the feed must meet both. Keys of
// `details` are counted among the bodies of their kind.
TEST_F(SimEvaluatedStream, OptionalKeysAreSometimesPresentAndSometimesAbsent) {
  struct Optional {
    const char* kind;  // nullptr for a key of the record itself
    const char* key;
  };
  const Optional optionals[] = {
      {nullptr, "data_source"},
      {nullptr, "company_name"},
      {nullptr, "industry"},
      {nullptr, "sector"},
      {nullptr, "avg_volume"},
      {nullptr, "gap_percent"},
      {nullptr, "previous_close"},
      {nullptr, "session_open"},
      {nullptr, "short_percent"},
      {nullptr, "market_cap"},
      {nullptr, "country"},
      {nullptr, "float_shares"},
      {nullptr, "true_hod"},
      {nullptr, "watchlist_source"},
      {nullptr, "reverse_split_date"},
      {nullptr, "is_etf"},
      {nullptr, "shortable_indicator"},
      {nullptr, "shortable_shares"},
      {nullptr, "dollar_volume"},
      {nullptr, "has_breaking_news"},
      {nullptr, "breaking_news_keywords"},
      {nullptr, "news_sentiment"},
      {nullptr, "latest_news_ts"},
      {nullptr, "news_headline"},
      {nullptr, "is_contract_news"},
      {nullptr, "subscription_type"},
      {nullptr, "total_points"},
      {nullptr, "historical_win_rate"},
      {nullptr, "sample_size"},
      {"hod_break", "bar_timestamp"},
      {"hod_break", "first_break_ts"},
      {"hod_break", "acceleration_ratio"},
      {"lod_break", "bar_timestamp"},
      {"lod_break", "first_break_ts"},
      {"volume_acceleration", "price_change_pct"},
      {"volume_acceleration", "bar_timestamp"},
      {"top_reversal", "rsi"},
      {"bottom_reversal", "rsi"},
      {"squeeze", "bar_timestamp"},
      {"micro_squeeze", "bar_timestamp"},
      {"micro_squeeze", "high_r_squared"},
      {"micro_squeeze", "low_r_squared"},
      {"micro_squeeze", "avg_volume"},
  };
  for (const auto& [kind, key] : optionals) {
    std::size_t with = 0, without = 0;
    for (const auto& [body, alert] : samples()) {
      // Both branches are const lvalues, so nothing is copied. On a const Json operator[] inserts
      // nothing and needs the key to be there, so each body must have details, with a type inside.
      const Json& object = kind ? body["details"] : body;
      // Bodies of another kind count neither as with nor as without. Otherwise a hod_break body
      // would pass for a squeeze that lacks its bar_timestamp, and the check for missing keys
      // would mean nothing.
      if (kind && object["type"] != kind) continue;
      (object.contains(key) ? with : without) += 1;
    }
    EXPECT_GT(with, 0u) << (kind ? kind : "record") << " " << key;
    EXPECT_GT(without, 0u) << (kind ? kind : "record") << " " << key;
  }
}

// The enrichment tells the truth about the symbol: its company, its float, its day.
TEST_F(SimEvaluatedStream, EnrichmentAgreesWithTheSymbolAndTheAlert) {
  for (const auto& [body, alert] : samples()) {
    SCOPED_TRACE(body.dump());
    const SymbolProfile& profile = profile_of(alert.symbol);
    if (alert.company_name) {
      EXPECT_EQ(*alert.company_name, profile.company_name);
    }
    if (alert.sector) {
      EXPECT_EQ(*alert.sector, profile.sector);
    }
    if (alert.industry) {
      EXPECT_EQ(*alert.industry, profile.industry);
    }
    if (alert.country) {
      EXPECT_EQ(*alert.country, profile.country);
    }
    if (alert.float_shares) {
      EXPECT_EQ(*alert.float_shares, profile.float_shares);
    }
    if (alert.market_cap) {
      // Market value is price times all shares, and the factor leads from the float to all shares.
      // With a price of 2.50, a float of 10000000 and a factor of 1.2 that is 30000000; the
      // tolerance allows rounding to a whole number.
      EXPECT_NEAR(*alert.market_cap,
                  alert.price * static_cast<double>(profile.float_shares) *
                      profile.shares_outstanding_factor,
                  1.0);
    }
    if (alert.true_hod) {
      // Equality is allowed, since the alert's own price may be the high of the day.
      EXPECT_GE(*alert.true_hod, alert.price);
    }
    if (alert.avg_volume) {
      // The ratio is volume over average volume, so the average is found by dividing back: 1000000
      // shares at a ratio of 4 give 250000.
      EXPECT_NEAR(static_cast<double>(*alert.avg_volume),
                  static_cast<double>(alert.volume) / alert.volume_ratio, 1.0);
    }
    if (alert.gap_percent) {
      // A gap may not be sent without the two prices it comes from. The check is fatal because
      // reading an empty optional on the next line would be undefined.
      ASSERT_TRUE(alert.previous_close && alert.session_open);
      // A close of 10.00 and an open of 10.50 give 5. Rounding to two decimals moves a percent by
      // at most 0.005, and 0.006 leaves a little room for floating point.
      EXPECT_NEAR(*alert.gap_percent, (*alert.session_open / *alert.previous_close - 1) * 100,
                  0.006);
    }
    if (alert.shortable_shares) {
      EXPECT_LE(*alert.shortable_shares, profile.float_shares);
    }
    // News: keywords, headline and time come together, and only with breaking news.
    const bool news = alert.breaking_news_keywords.has_value();
    EXPECT_EQ(alert.news_headline.has_value(), news);
    EXPECT_EQ(alert.latest_news_ts.has_value(), news);
    EXPECT_EQ(alert.is_contract_news.has_value(), news);
    if (alert.has_breaking_news) {
      // The flag may be left out on its own, but when present it must say the same as the
      // keywords, so false goes with no keywords.
      EXPECT_EQ(*alert.has_breaking_news, news);
    }
    if (news) {
      EXPECT_LE(*alert.latest_news_ts, alert.timestamp);
      // Only the first keyword decides the flag; "contract" further down the list must leave it
      // false.
      EXPECT_EQ(*alert.is_contract_news, alert.breaking_news_keywords->front() == "contract");
    }
    EXPECT_FALSE(alert.reasoning.empty());
  }
}

// The measurements of each kind fit its price: a high is broken from below, a reversal turns
// from the day's extreme, a squeeze points up to its apex.
TEST_F(SimEvaluatedStream, DetailsFitThePriceOfTheirKind) {
  for (const auto& [body, alert] : samples()) {
    SCOPED_TRACE(body.dump());
    const double price = alert.price;
    // A missing time passes and a time equal to the alert's own is allowed. The trace set above
    // tells which body failed, as the line in this lambda is shared by all calls.
    const auto before_alert = [&](const std::optional<UtcTime>& time) {
      if (time) {
        EXPECT_LE(*time, alert.timestamp);
      }
    };
    if (const auto* hod = std::get_if<HodBreakDetails>(&alert.details)) {
      // Strictly above: touching the old high is no break. From 20.00 to 20.10 the percent is 0.5.
      EXPECT_GT(price, hod->previous_hod);
      EXPECT_NEAR(hod->percent_above_hod, (price / hod->previous_hod - 1) * 100, 0.006);
      EXPECT_GE(hod->break_count, 1u);
      before_alert(hod->first_break_ts);
      before_alert(hod->bar_timestamp);
    } else if (const auto* lod = std::get_if<LodBreakDetails>(&alert.details)) {
      EXPECT_LT(price, lod->previous_lod);
      // The subtraction is turned round so that the percent is positive below the low: 19.90
      // against 20.00 gives 0.5.
      EXPECT_NEAR(lod->percent_below_lod, (1 - price / lod->previous_lod) * 100, 0.006);
      before_alert(lod->first_break_ts);
    } else if (const auto* volume = std::get_if<VolumeAccelerationDetails>(&alert.details)) {
      // An early average of 1000 and a ratio of 3.5 must give about 3500, within one share for
      // rounding.
      EXPECT_NEAR(static_cast<double>(volume->recent_volume_avg),
                  static_cast<double>(volume->early_volume_avg) * volume->acceleration_ratio, 1.0);
      EXPECT_GE(volume->recent_volume_total, volume->recent_volume_avg);
      EXPECT_GT(volume->window_seconds, 0u);
    } else if (const auto* top = std::get_if<TopReversalDetails>(&alert.details)) {
      EXPECT_GE(top->hod, price);
      EXPECT_FALSE(top->signals.empty());
    } else if (const auto* bottom = std::get_if<BottomReversalDetails>(&alert.details)) {
      EXPECT_LE(bottom->lod, price);
      EXPECT_FALSE(bottom->signals.empty());
    } else {
      // What is left is a squeeze or a micro squeeze, and the latter carries the same measurements
      // in its squeeze member. A new alert kind without a branch of its own would land here and
      // make std::get throw.
      const SqueezeDetails& s = std::holds_alternative<SqueezeDetails>(alert.details)
                                    ? std::get<SqueezeDetails>(alert.details)
                                    : std::get<MicroSqueezeDetails>(alert.details).squeeze;
      EXPECT_GT(s.apex_price, price);
      // Falling highs and rising lows are what makes the two lines meet at an apex.
      EXPECT_LT(s.high_slope, 0.0);
      EXPECT_GT(s.low_slope, 0.0);
      EXPECT_NEAR(s.apex_vs_vwap_pct, (s.apex_price / s.vwap - 1) * 100, 0.006);
      EXPECT_GE(s.candles_analyzed, s.apex_bars);
    }
  }
}

// Better tiers carry better verdicts, on average, as the alert rows do.
TEST_F(SimEvaluatedStream, BetterTiersGetMoreConfidenceAndMoreTakes) {
  std::map<QualityTier, std::pair<double, double>> sums;  // confidence, takes
  std::map<QualityTier, int> counts;
  for (const auto& [body, alert] : samples()) {
    sums[alert.quality_tier].first += alert.confidence_score;
    // The comparison adds 1 or 0, so the second sum divided by the count is the share of TAKE
    // verdicts.
    sums[alert.quality_tier].second += alert.recommendation == TradeRecommendation::TAKE;
    ++counts[alert.quality_tier];
  }
  // A tier that never appeared would give 0.0 / 0, which is NaN, and the comparisons below would
  // then fail instead of passing unnoticed.
  const auto mean = [&](QualityTier tier, auto part) { return part(sums[tier]) / counts[tier]; };
  const auto confidence = [](const auto& sum) { return sum.first; };
  const auto takes = [](const auto& sum) { return sum.second; };
  EXPECT_GT(mean(QualityTier::A, confidence), mean(QualityTier::B, confidence));
  EXPECT_GT(mean(QualityTier::B, confidence), mean(QualityTier::C, confidence));
  EXPECT_GT(mean(QualityTier::A, takes), mean(QualityTier::B, takes));
  EXPECT_GT(mean(QualityTier::B, takes), mean(QualityTier::C, takes));
}

// The rows are compared with the JSON made by the generator, not with the decoded alert, so this
// covers decoding and the conversion to a row together. The price is compared exactly: it must
// survive the way through text without loss.
TEST_F(SimEvaluatedStream, RowsBuiltFromBodiesKeepSymbolPriceTierAndKind) {
  for (const auto& [body, alert] : samples()) {
    const AlertRow row = AlertRow::from_evaluated(alert);
    EXPECT_EQ(row.symbol, body["symbol"]);
    EXPECT_EQ(row.price, body["price"].get<double>());
    EXPECT_EQ(info(row.tier).letter, body["quality_tier"].get<std::string>());
    EXPECT_EQ(row.tier_display, body["quality_tier"]);
    EXPECT_EQ(info(row.alert_type).json_name, body["alert_type"].get<std::string>());
    EXPECT_EQ(row.reasoning, body["reasoning"].get<std::vector<std::string>>());
  }
}

TEST(SimEvaluatedAlerts, TheSameSeedGivesTheSameBodiesAndAnotherSeedOthers) {
  // Each call starts a new generator, so equal results show that nothing outside the seed and the
  // instants, such as a clock, enters the bodies.
  const auto bodies = [](std::uint64_t seed) {
    AlertGenerator generator(seed);
    std::vector<Json> out;
    for (std::size_t i = 0; i < 100; ++i)
      out.push_back(generator.next_evaluated_alert(instant_of(i)));
    return out;
  };
  EXPECT_EQ(bodies(5), bodies(5));
  EXPECT_NE(bodies(5), bodies(6));
}

// Rows and bodies walk one price per symbol: a high broken by either is the level the next break
// of the other starts from, never below a price either has shown.
TEST(SimEvaluatedAlerts, RowsAndBodiesMixedInOneStreamShareEachSymbolsDay) {
  AlertGenerator generator(11);
  MessageDecoder decoder;
  std::map<std::string, double> highest;  // the highest price shown per symbol so far
  std::size_t body_breaks = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    const Instant now = instant_of(i);
    // Even steps make a row and odd steps a body, from the same generator. Rows only raise the
    // known high here; the level of a break is checked on bodies.
    if (i % 2 == 0) {
      const Json row = generator.next_alert(now);
      double& high = highest[row["symbol"]];
      high = std::max(high, row["price"].get<double>());
      continue;
    }
    auto alert = decoder.decode_evaluated_alert(generator.next_evaluated_alert(now).dump());
    ASSERT_TRUE(alert) << alert.error().message();
    // A symbol not seen before starts at 0, so its first break passes with any positive level.
    double& high = highest[alert->symbol];
    if (const auto* d = std::get_if<HodBreakDetails>(&alert->details)) {
      // Checked before this alert's own price is added below. If a row showed 10.20, a body
      // breaking the high must name at least 10.20 as the old one. It may name more, as the day's
      // high need not have been shown in an alert.
      EXPECT_GE(d->previous_hod, high) << alert->symbol << " at " << i;
      ++body_breaks;
    }
    high = std::max(high, alert->price);
  }
  // Without enough breaks among the 150 bodies the check above would hardly have been tried.
  EXPECT_GT(body_breaks, 10u);
}

}  // namespace
}  // namespace orvane::sim

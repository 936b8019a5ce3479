#pragma once

#include "model/alert_types.hpp"
#include "model/time.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

struct HodBreakDetails {
  double previous_hod = 0.0;
  double percent_above_hod = 0.0;
  std::uint32_t break_count = 0;
  std::optional<UtcTime> bar_timestamp;
  std::optional<UtcTime> first_break_ts;
  // An empty ratio and a ratio of 0.0 compare unequal.
  std::optional<double> acceleration_ratio;
  // Doubles are compared exactly, with no tolerance.
  friend bool operator==(const HodBreakDetails&, const HodBreakDetails&) = default;
};

// The counterpart of HodBreakDetails for lows, but without an acceleration ratio.
struct LodBreakDetails {
  double previous_lod = 0.0;
  double percent_below_lod = 0.0;
  std::uint32_t break_count = 0;
  std::optional<UtcTime> bar_timestamp;
  std::optional<UtcTime> first_break_ts;
  friend bool operator==(const LodBreakDetails&, const LodBreakDetails&) = default;
};

struct VolumeAccelerationDetails {
  double acceleration_ratio = 0.0;
  // The volumes are signed, so the i64 reader accepts a negative one, while the u32 reader refuses
  // a negative window_seconds.
  std::int64_t early_volume_avg = 0;
  std::int64_t recent_volume_avg = 0;
  std::int64_t recent_volume_total = 0;
  std::uint32_t window_seconds = 0;
  std::optional<double> price_change_pct;
  std::optional<UtcTime> bar_timestamp;
  friend bool operator==(const VolumeAccelerationDetails&,
                         const VolumeAccelerationDetails&) = default;
};

struct TopReversalDetails {
  std::string tier;  // free text, unrelated to QualityTier
  double gain_from_recent_low_pct = 0.0;
  double hod = 0.0;
  std::uint64_t hod_breaks = 0;
  std::vector<std::string> signals;
  std::optional<double> rsi;
  std::string message;
  friend bool operator==(const TopReversalDetails&, const TopReversalDetails&) = default;
};

struct BottomReversalDetails {
  std::string tier;  // free text, unrelated to QualityTier
  double decline_from_recent_high_pct = 0.0;
  double lod = 0.0;
  std::uint64_t lod_breaks = 0;
  std::vector<std::string> signals;
  std::optional<double> rsi;
  std::string message;
  friend bool operator==(const BottomReversalDetails&, const BottomReversalDetails&) = default;
};

struct SqueezeDetails {
  std::uint32_t apex_bars = 0;
  double apex_price = 0.0;
  double high_slope = 0.0;
  double low_slope = 0.0;
  double spread_pct = 0.0;
  double vwap = 0.0;
  double apex_vs_vwap_pct = 0.0;
  std::uint64_t candles_analyzed = 0;
  std::string shape;
  std::string message;
  std::optional<UtcTime> bar_timestamp;
  friend bool operator==(const SqueezeDetails&, const SqueezeDetails&) = default;
};

struct MicroSqueezeDetails {
  // A member, not a base class; nested_fields in field_table.hpp can present such a member's
  // fields as fields of the outer record.
  SqueezeDetails squeeze;  // the eleven squeeze fields
  double high_r_squared = 0.0;
  double low_r_squared = 0.0;
  double avg_volume = 0.0;
  friend bool operator==(const MicroSqueezeDetails&, const MicroSqueezeDetails&) = default;
};

// Internally tagged by "type" in JSON; the alternative index follows AlertType's order.
using AlertDetails =
    std::variant<HodBreakDetails, LodBreakDetails, VolumeAccelerationDetails, TopReversalDetails,
                 BottomReversalDetails, SqueezeDetails, MicroSqueezeDetails>;

// The RabbitMQ message body: one flat JSON object whose keys fall into three groups.
struct EvaluatedAlert {
  // Alert group.
  std::string symbol;
  UtcTime timestamp;
  AlertType alert_type = AlertType::hod_break;
  double price = 0.0;
  std::int64_t volume = 0;
  double volume_ratio = 0.0;
  // The default is also a name the JSON may carry, so `unknown` alone does not tell whether a
  // session was given.
  TradingSession session = TradingSession::unknown;
  // A new alert holds HodBreakDetails, the first alternative, which matches alert_type's default.
  // Assigning one member does not change the other; micro_squeeze, for example, goes with index 6.
  AlertDetails details;
  std::optional<std::string> data_source;

  // Enrichment group.
  QualityTier quality_tier = QualityTier::C;
  std::optional<std::string> company_name;
  std::optional<std::string> industry;
  std::optional<std::string> sector;
  std::optional<std::int64_t> avg_volume;
  std::optional<double> gap_percent;
  std::optional<double> previous_close;
  std::optional<double> session_open;
  std::optional<double> short_percent;
  std::optional<double> market_cap;
  std::optional<std::string> country;
  std::optional<std::int64_t> float_shares;
  std::optional<double> true_hod;
  std::optional<std::string> watchlist_source;
  std::optional<UtcTime> reverse_split_date;
  std::optional<bool> is_etf;
  std::optional<double> shortable_indicator;
  std::optional<std::int64_t> shortable_shares;
  std::optional<double> dollar_volume;
  std::optional<bool> has_breaking_news;
  // No list and an empty list are different values here.
  std::optional<std::vector<std::string>> breaking_news_keywords;
  // Narrower than the other fractions: 0.1 is kept as the nearest float, which is not equal to the
  // double 0.1.
  std::optional<float> news_sentiment;
  std::optional<UtcTime> latest_news_ts;
  std::optional<std::string> news_headline;
  std::optional<bool> is_contract_news;
  std::optional<std::string> subscription_type;

  // Evaluation group.
  TradeRecommendation recommendation = TradeRecommendation::CAUTION;
  double confidence_score = 0.0;
  std::int32_t total_points = 0;
  std::optional<double> historical_win_rate;
  std::optional<std::int32_t> sample_size;
  std::vector<std::string> reasoning;
  std::uint64_t evaluation_latency_us = 0;

  // A member added above is compared without any change here.
  friend bool operator==(const EvaluatedAlert&, const EvaluatedAlert&) = default;
};

// The RabbitMQ feed's record on its way to the main loop, which converts it into a row: moved as
// a pointer, like the rows of the other feeds. The conversion is the main loop's because the rows
// it writes over are the ones the display let go, and it keeps the feed's work per delivery to
// one decode before the acknowledgement.
using EvaluatedAlertHandle = std::unique_ptr<EvaluatedAlert>;

}  // namespace orvane

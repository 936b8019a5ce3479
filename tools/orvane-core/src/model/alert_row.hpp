#pragma once

#include "model/alert_types.hpp"
#include "model/time.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct EvaluatedAlert;

// The one record the table draws. Fields in declaration order, which is also the order of the
// record's JSON array form.
struct AlertRow {
  LocalTime timestamp;
  std::optional<LocalTime> bar_timestamp;
  std::string symbol;
  AlertType alert_type = AlertType::hod_break;
  std::string alert_type_code;  // exactly one character
  std::string alert_type_display;
  double price = 0.0;
  double move_amount = 0.0;
  double move_percent = 0.0;
  std::int64_t volume = 0;
  std::string volume_display;
  double volume_ratio = 0.0;
  QualityTier tier = QualityTier::C;
  std::string tier_display;
  std::string details;
  std::optional<std::string> country;
  std::optional<std::string> float_display;
  std::optional<std::int64_t> float_shares;
  std::optional<double> short_percent;
  std::optional<UtcTime> reverse_split_date;
  std::optional<std::string> market_cap_display;
  std::optional<std::string> company_name;
  std::optional<std::string> sector;
  std::optional<std::string> industry;
  std::optional<std::string> data_source;
  TradeRecommendation recommendation = TradeRecommendation::CAUTION;
  double confidence_score = 0.0;
  std::optional<double> historical_win_rate;
  std::optional<std::int32_t> sample_size;
  std::vector<std::string> reasoning;
  std::vector<std::string> reversal_signals;
  std::vector<std::string> breaking_news_keywords;
  bool has_breaking_news = false;
  std::optional<float> news_sentiment;
  std::optional<std::string> latest_news_ts;
  std::optional<std::string> news_headline;
  std::optional<std::string> subscription_type;
  std::optional<std::uint32_t> break_count;
  std::optional<double> acceleration_ratio;
  std::optional<double> break_velocity;
  std::optional<double> move_from_close;

  // Builds a display row from an evaluated alert: copies, derives the move and detail text from
  // the kind, and writes the display texts. Never fails.
  static AlertRow from_evaluated(const EvaluatedAlert& alert);
  // The same, written over `row`: every field is set, and its strings and lists keep their
  // storage, so a recycled row takes an alert without allocating.
  static void from_evaluated(const EvaluatedAlert& alert, AlertRow& row);

  friend bool operator==(const AlertRow&, const AlertRow&) = default;
};

// A row on its way from a feed's decoder to the display list and back: the row stays where it
// was decoded, and only this pointer moves (a row is about a kilobyte of strings and options,
// which cost a member-wise move at every hand-over).
using RowHandle = std::unique_ptr<AlertRow>;

// The most rows the display, the alert channel and a feed's batch each keep with their storage
// for decoding new alerts over: as many as the main loop takes in one batch (1,024 items), so a
// burst's rows all come round rather than some being freed and made again; about a megabyte each
// place at most.
inline constexpr std::size_t MAX_SPARE_ROWS = 1024;

}  // namespace orvane

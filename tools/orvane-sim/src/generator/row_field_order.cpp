/*
 * Rebuilds an alert row by walking ROW_FIELDS and moving each field found into a new object, so
 * the output order does not depend on the order in which the fields were set.
 */
#include "generator/row_field_order.hpp"

#include <string>
#include <string_view>

namespace orvane::sim {
namespace {

// The alert-row fields in their declaration order; rows are written in this order to read well.
constexpr std::string_view ROW_FIELDS[] = {
    "timestamp",
    "bar_timestamp",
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
    "country",
    "float_display",
    "float_shares",
    "short_percent",
    "reverse_split_date",
    "market_cap_display",
    "company_name",
    "sector",
    "industry",
    "data_source",
    "recommendation",
    "confidence_score",
    "historical_win_rate",
    "sample_size",
    "reasoning",
    "reversal_signals",
    "breaking_news_keywords",
    "has_breaking_news",
    "news_sentiment",
    "latest_news_ts",
    "news_headline",
    "subscription_type",
    "break_count",
    "acceleration_ratio",
    "break_velocity",
    "move_from_close",
};

}  // namespace

// A field missing from the row is skipped, not written as null, and a field missing from
// ROW_FIELDS is dropped, so a new row field must be listed there too. The values are moved out, so
// the caller should not use `row` afterwards.
nlohmann::ordered_json in_field_order(nlohmann::ordered_json&& row) {
  nlohmann::ordered_json ordered;
  for (const std::string_view field : ROW_FIELDS) {
    if (const auto found = row.find(field); found != row.end()) {
      // ordered_json appends new keys at the end: a row with "price" before "symbol" comes out
      // with "symbol" first.
      ordered[std::string(field)] = std::move(*found);
    }
  }
  return ordered;
}

}  // namespace orvane::sim

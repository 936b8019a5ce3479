#include "model/record_reader.hpp"

namespace orvane::json {
namespace {
constexpr Presence R = Presence::required;
constexpr Presence O = Presence::optional;
constexpr Presence D = Presence::defaulted;
}  // namespace

template <>
struct RecordSpec<AlertRow> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"timestamp", R},
      FieldSpec{"bar_timestamp", O},
      FieldSpec{"symbol", R},
      FieldSpec{"alert_type", R},
      FieldSpec{"alert_type_code", R},
      FieldSpec{"alert_type_display", R},
      FieldSpec{"price", R},
      FieldSpec{"move_amount", R},
      FieldSpec{"move_percent", R},
      FieldSpec{"volume", R},
      FieldSpec{"volume_display", R},
      FieldSpec{"volume_ratio", R},
      FieldSpec{"tier", R},
      FieldSpec{"tier_display", R},
      FieldSpec{"details", R},
      FieldSpec{"country", O},
      FieldSpec{"float_display", O},
      FieldSpec{"float_shares", O},
      FieldSpec{"short_percent", O},
      FieldSpec{"reverse_split_date", O},
      FieldSpec{"market_cap_display", O},
      FieldSpec{"company_name", O},
      FieldSpec{"sector", O},
      FieldSpec{"industry", O},
      FieldSpec{"data_source", O},
      FieldSpec{"recommendation", R},
      FieldSpec{"confidence_score", R},
      FieldSpec{"historical_win_rate", O},
      FieldSpec{"sample_size", O},
      FieldSpec{"reasoning", R},
      FieldSpec{"reversal_signals", D},
      FieldSpec{"breaking_news_keywords", D},
      FieldSpec{"has_breaking_news", D},
      FieldSpec{"news_sentiment", O},
      FieldSpec{"latest_news_ts", O},
      FieldSpec{"news_headline", O},
      FieldSpec{"subscription_type", O},
      FieldSpec{"break_count", O},
      FieldSpec{"acceleration_ratio", O},
      FieldSpec{"break_velocity", O},
      FieldSpec{"move_from_close", O},
  }};
  static constexpr std::string_view NAME = "struct AlertRow";
  static constexpr std::string_view EXPECTING = "struct AlertRow with 41 elements";
  static constexpr bool ACCEPTS_ARRAY = true;

  static Status read_field(AlertRow& row, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("timestamp"):
        return read(v, row.timestamp);
      case FIELDS.index("bar_timestamp"):
        return read(v, row.bar_timestamp);
      case FIELDS.index("symbol"):
        return read(v, row.symbol);
      case FIELDS.index("alert_type"):
        return read(v, row.alert_type);
      case FIELDS.index("alert_type_code"):
        return read_char(v, row.alert_type_code);
      case FIELDS.index("alert_type_display"):
        return read(v, row.alert_type_display);
      case FIELDS.index("price"):
        return read(v, row.price);
      case FIELDS.index("move_amount"):
        return read(v, row.move_amount);
      case FIELDS.index("move_percent"):
        return read(v, row.move_percent);
      case FIELDS.index("volume"):
        return read(v, row.volume);
      case FIELDS.index("volume_display"):
        return read(v, row.volume_display);
      case FIELDS.index("volume_ratio"):
        return read(v, row.volume_ratio);
      case FIELDS.index("tier"):
        return read(v, row.tier);
      case FIELDS.index("tier_display"):
        return read(v, row.tier_display);
      case FIELDS.index("details"):
        return read(v, row.details);
      case FIELDS.index("country"):
        return read(v, row.country);
      case FIELDS.index("float_display"):
        return read(v, row.float_display);
      case FIELDS.index("float_shares"):
        return read(v, row.float_shares);
      case FIELDS.index("short_percent"):
        return read(v, row.short_percent);
      case FIELDS.index("reverse_split_date"):
        return read(v, row.reverse_split_date);
      case FIELDS.index("market_cap_display"):
        return read(v, row.market_cap_display);
      case FIELDS.index("company_name"):
        return read(v, row.company_name);
      case FIELDS.index("sector"):
        return read(v, row.sector);
      case FIELDS.index("industry"):
        return read(v, row.industry);
      case FIELDS.index("data_source"):
        return read(v, row.data_source);
      case FIELDS.index("recommendation"):
        return read(v, row.recommendation);
      case FIELDS.index("confidence_score"):
        return read(v, row.confidence_score);
      case FIELDS.index("historical_win_rate"):
        return read(v, row.historical_win_rate);
      case FIELDS.index("sample_size"):
        return read(v, row.sample_size);
      case FIELDS.index("reasoning"):
        return read(v, row.reasoning);
      case FIELDS.index("reversal_signals"):
        return read(v, row.reversal_signals);
      case FIELDS.index("breaking_news_keywords"):
        return read(v, row.breaking_news_keywords);
      case FIELDS.index("has_breaking_news"):
        return read(v, row.has_breaking_news);
      case FIELDS.index("news_sentiment"):
        return read(v, row.news_sentiment);
      case FIELDS.index("latest_news_ts"):
        return read(v, row.latest_news_ts);
      case FIELDS.index("news_headline"):
        return read(v, row.news_headline);
      case FIELDS.index("subscription_type"):
        return read(v, row.subscription_type);
      case FIELDS.index("break_count"):
        return read(v, row.break_count);
      case FIELDS.index("acceleration_ratio"):
        return read(v, row.acceleration_ratio);
      case FIELDS.index("break_velocity"):
        return read(v, row.break_velocity);
      case FIELDS.index("move_from_close"):
        return read(v, row.move_from_close);
    }
    return {};
  }
};

Status read_alert_row(od::value& value, AlertRow& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

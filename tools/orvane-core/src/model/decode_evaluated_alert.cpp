#include "model/record_reader.hpp"

namespace orvane::json {
namespace {
constexpr Presence R = Presence::required;
constexpr Presence O = Presence::optional;
constexpr Presence D = Presence::defaulted;
}  // namespace

// One flat object of three groups. The table lists the evaluation group first, then the enrichment
// and the alert groups, which is the order in which missing fields are reported.
template <>
struct RecordSpec<EvaluatedAlert> {
  static constexpr FieldTable FIELDS{std::array{
      // Evaluation group.
      FieldSpec{"recommendation", R},
      FieldSpec{"confidence_score", R},
      FieldSpec{"total_points", D},
      FieldSpec{"historical_win_rate", O},
      FieldSpec{"sample_size", O},
      FieldSpec{"reasoning", R},
      FieldSpec{"evaluation_latency_us", R},
      // Enrichment group.
      FieldSpec{"quality_tier", R},
      FieldSpec{"company_name", O},
      FieldSpec{"industry", O},
      FieldSpec{"sector", O},
      FieldSpec{"avg_volume", O},
      FieldSpec{"gap_percent", O},
      FieldSpec{"previous_close", O},
      FieldSpec{"session_open", O},
      FieldSpec{"short_percent", O},
      FieldSpec{"market_cap", O},
      FieldSpec{"country", O},
      FieldSpec{"float_shares", O},
      FieldSpec{"true_hod", O},
      FieldSpec{"watchlist_source", O},
      FieldSpec{"reverse_split_date", O},
      FieldSpec{"is_etf", O},
      FieldSpec{"shortable_indicator", O},
      FieldSpec{"shortable_shares", O},
      FieldSpec{"dollar_volume", O},
      FieldSpec{"has_breaking_news", O},
      FieldSpec{"breaking_news_keywords", O},
      FieldSpec{"news_sentiment", O},
      FieldSpec{"latest_news_ts", O},
      FieldSpec{"news_headline", O},
      FieldSpec{"is_contract_news", O},
      FieldSpec{"subscription_type", O},
      // Alert group.
      FieldSpec{"symbol", R},
      FieldSpec{"timestamp", R},
      FieldSpec{"alert_type", R},
      FieldSpec{"price", R},
      FieldSpec{"volume", R},
      FieldSpec{"volume_ratio", R},
      FieldSpec{"session", R},
      FieldSpec{"details", R},
      FieldSpec{"data_source", O},
  }};
  static constexpr std::string_view NAME = "struct EvaluatedAlert";
  static constexpr std::string_view EXPECTING = "struct EvaluatedAlert";
  static constexpr bool ACCEPTS_ARRAY = false;

  static Status read_field(EvaluatedAlert& e, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("recommendation"):
        return read(v, e.recommendation);
      case FIELDS.index("confidence_score"):
        return read(v, e.confidence_score);
      case FIELDS.index("total_points"):
        return read(v, e.total_points);
      case FIELDS.index("historical_win_rate"):
        return read(v, e.historical_win_rate);
      case FIELDS.index("sample_size"):
        return read(v, e.sample_size);
      case FIELDS.index("reasoning"):
        return read(v, e.reasoning);
      case FIELDS.index("evaluation_latency_us"):
        return read(v, e.evaluation_latency_us);
      case FIELDS.index("quality_tier"):
        return read(v, e.quality_tier);
      case FIELDS.index("company_name"):
        return read(v, e.company_name);
      case FIELDS.index("industry"):
        return read(v, e.industry);
      case FIELDS.index("sector"):
        return read(v, e.sector);
      case FIELDS.index("avg_volume"):
        return read(v, e.avg_volume);
      case FIELDS.index("gap_percent"):
        return read(v, e.gap_percent);
      case FIELDS.index("previous_close"):
        return read(v, e.previous_close);
      case FIELDS.index("session_open"):
        return read(v, e.session_open);
      case FIELDS.index("short_percent"):
        return read(v, e.short_percent);
      case FIELDS.index("market_cap"):
        return read(v, e.market_cap);
      case FIELDS.index("country"):
        return read(v, e.country);
      case FIELDS.index("float_shares"):
        return read(v, e.float_shares);
      case FIELDS.index("true_hod"):
        return read(v, e.true_hod);
      case FIELDS.index("watchlist_source"):
        return read(v, e.watchlist_source);
      case FIELDS.index("reverse_split_date"):
        return read(v, e.reverse_split_date);
      case FIELDS.index("is_etf"):
        return read(v, e.is_etf);
      case FIELDS.index("shortable_indicator"):
        return read(v, e.shortable_indicator);
      case FIELDS.index("shortable_shares"):
        return read(v, e.shortable_shares);
      case FIELDS.index("dollar_volume"):
        return read(v, e.dollar_volume);
      case FIELDS.index("has_breaking_news"):
        return read(v, e.has_breaking_news);
      case FIELDS.index("breaking_news_keywords"):
        return read(v, e.breaking_news_keywords);
      case FIELDS.index("news_sentiment"):
        return read(v, e.news_sentiment);
      case FIELDS.index("latest_news_ts"):
        return read(v, e.latest_news_ts);
      case FIELDS.index("news_headline"):
        return read(v, e.news_headline);
      case FIELDS.index("is_contract_news"):
        return read(v, e.is_contract_news);
      case FIELDS.index("subscription_type"):
        return read(v, e.subscription_type);
      case FIELDS.index("symbol"):
        return read(v, e.symbol);
      case FIELDS.index("timestamp"):
        return read(v, e.timestamp);
      case FIELDS.index("alert_type"):
        return read(v, e.alert_type);
      case FIELDS.index("price"):
        return read(v, e.price);
      case FIELDS.index("volume"):
        return read(v, e.volume);
      case FIELDS.index("volume_ratio"):
        return read(v, e.volume_ratio);
      case FIELDS.index("session"):
        return read(v, e.session);
      case FIELDS.index("details"):
        return read_alert_details(v, e.details);
      case FIELDS.index("data_source"):
        return read(v, e.data_source);
    }
    return {};
  }
};

Status read_evaluated_alert(od::value& value, EvaluatedAlert& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

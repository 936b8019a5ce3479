/*
 * Maps the flat JSON object of an evaluated alert onto EvaluatedAlert through one compile-time
 * field table. decode_evaluated_alert_over takes the root value from the parser and hands it to
 * read_evaluated_alert, which leaves the work to read_record. Most members are read by the reader
 * for their type, while details has a reader of its own. The check for trailing characters comes
 * afterwards, in the caller.
 */
#include "model/record_reader.hpp"

namespace orvane::json {
using presence_letters::R, presence_letters::O, presence_letters::D;

// One flat object of three groups. The table lists the evaluation group first, then the enrichment
// and the alert groups, which is the order in which missing fields are reported.
template <>
struct RecordSpec<EvaluatedAlert> {
  // The 42 entries are tracked in a 64-bit set, so 22 more fit, and a key over 32 bytes stops
  // compilation. If "reasoning" (index 5) and "symbol" (index 33) are both absent, first_missing
  // takes the lowest bit and names "reasoning". total_points is D, so it is not in the required
  // set and resets to 0.
  static constexpr FieldTable FIELDS{std::array{
      // Evaluation group.
      field<&EvaluatedAlert::recommendation>("recommendation", R),
      field<&EvaluatedAlert::confidence_score>("confidence_score", R),
      field<&EvaluatedAlert::total_points>("total_points", D),
      field<&EvaluatedAlert::historical_win_rate>("historical_win_rate", O),
      field<&EvaluatedAlert::sample_size>("sample_size", O),
      field<&EvaluatedAlert::reasoning>("reasoning", R),
      field<&EvaluatedAlert::evaluation_latency_us>("evaluation_latency_us", R),
      // Enrichment group.
      field<&EvaluatedAlert::quality_tier>("quality_tier", R),
      field<&EvaluatedAlert::company_name>("company_name", O),
      field<&EvaluatedAlert::industry>("industry", O),
      field<&EvaluatedAlert::sector>("sector", O),
      field<&EvaluatedAlert::avg_volume>("avg_volume", O),
      field<&EvaluatedAlert::gap_percent>("gap_percent", O),
      field<&EvaluatedAlert::previous_close>("previous_close", O),
      field<&EvaluatedAlert::session_open>("session_open", O),
      field<&EvaluatedAlert::short_percent>("short_percent", O),
      field<&EvaluatedAlert::market_cap>("market_cap", O),
      field<&EvaluatedAlert::country>("country", O),
      field<&EvaluatedAlert::float_shares>("float_shares", O),
      field<&EvaluatedAlert::true_hod>("true_hod", O),
      field<&EvaluatedAlert::watchlist_source>("watchlist_source", O),
      field<&EvaluatedAlert::reverse_split_date>("reverse_split_date", O),
      field<&EvaluatedAlert::is_etf>("is_etf", O),
      field<&EvaluatedAlert::shortable_indicator>("shortable_indicator", O),
      field<&EvaluatedAlert::shortable_shares>("shortable_shares", O),
      field<&EvaluatedAlert::dollar_volume>("dollar_volume", O),
      field<&EvaluatedAlert::has_breaking_news>("has_breaking_news", O),
      field<&EvaluatedAlert::breaking_news_keywords>("breaking_news_keywords", O),
      field<&EvaluatedAlert::news_sentiment>("news_sentiment", O),
      field<&EvaluatedAlert::latest_news_ts>("latest_news_ts", O),
      field<&EvaluatedAlert::news_headline>("news_headline", O),
      field<&EvaluatedAlert::is_contract_news>("is_contract_news", O),
      field<&EvaluatedAlert::subscription_type>("subscription_type", O),
      // Alert group.
      field<&EvaluatedAlert::symbol>("symbol", R),
      field<&EvaluatedAlert::timestamp>("timestamp", R),
      field<&EvaluatedAlert::alert_type>("alert_type", R),
      field<&EvaluatedAlert::price>("price", R),
      field<&EvaluatedAlert::volume>("volume", R),
      field<&EvaluatedAlert::volume_ratio>("volume_ratio", R),
      field<&EvaluatedAlert::session>("session", R),
      field<&EvaluatedAlert::details, read_alert_details>("details", R),
      field<&EvaluatedAlert::data_source>("data_source", O),
  }};
  static constexpr std::string_view NAME = "struct EvaluatedAlert";
  static constexpr std::string_view EXPECTING = "struct EvaluatedAlert";
  // root_value lets arrays through as well as objects, so ruling out the array form is left to
  // this spec.
  static constexpr bool ACCEPTS_ARRAY = false;
};

// Fields are written straight into `out`, so after an error it can hold a mix of new and earlier
// values. decode_evaluated_alert then drops its local record, but decode_evaluated_alert_over
// leaves the mix with its caller.
Result<void> read_evaluated_alert(od::value& value, EvaluatedAlert& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

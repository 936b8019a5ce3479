/*
 * Describes the JSON form of a finished display row, so that the generic record reader can fill
 * one straight from a message. Object and array forms share a single table, in which the array
 * form relies on the order of the entries.
 */
#include "model/record_reader.hpp"

namespace orvane::json {
using presence_letters::R, presence_letters::O, presence_letters::D;

// The letter O stands on exactly the std::optional members, and D on two lists and a flag that
// have a plain empty value. The list of reasons is marked R, so it is treated differently from the
// other two lists.
template <>
struct RecordSpec<AlertRow> {
  // Position counts as well as name: the entries follow the declaration order of AlertRow, and
  // moving one would shift the meaning of array elements. The type code goes through read_char
  // because that member holds exactly one character.
  static constexpr FieldTable FIELDS{std::array{
      field<&AlertRow::timestamp>("timestamp", R),
      field<&AlertRow::bar_timestamp>("bar_timestamp", O),
      field<&AlertRow::symbol>("symbol", R),
      field<&AlertRow::alert_type>("alert_type", R),
      field<&AlertRow::alert_type_code, read_char>("alert_type_code", R),
      field<&AlertRow::alert_type_display>("alert_type_display", R),
      field<&AlertRow::price>("price", R),
      field<&AlertRow::move_amount>("move_amount", R),
      field<&AlertRow::move_percent>("move_percent", R),
      field<&AlertRow::volume>("volume", R),
      field<&AlertRow::volume_display>("volume_display", R),
      field<&AlertRow::volume_ratio>("volume_ratio", R),
      field<&AlertRow::tier>("tier", R),
      field<&AlertRow::tier_display>("tier_display", R),
      field<&AlertRow::details>("details", R),
      field<&AlertRow::country>("country", O),
      field<&AlertRow::float_display>("float_display", O),
      field<&AlertRow::float_shares>("float_shares", O),
      field<&AlertRow::short_percent>("short_percent", O),
      field<&AlertRow::reverse_split_date>("reverse_split_date", O),
      field<&AlertRow::market_cap_display>("market_cap_display", O),
      field<&AlertRow::company_name>("company_name", O),
      field<&AlertRow::sector>("sector", O),
      field<&AlertRow::industry>("industry", O),
      field<&AlertRow::data_source>("data_source", O),
      field<&AlertRow::recommendation>("recommendation", R),
      field<&AlertRow::confidence_score>("confidence_score", R),
      field<&AlertRow::historical_win_rate>("historical_win_rate", O),
      field<&AlertRow::sample_size>("sample_size", O),
      field<&AlertRow::reasoning>("reasoning", R),
      field<&AlertRow::reversal_signals>("reversal_signals", D),
      field<&AlertRow::breaking_news_keywords>("breaking_news_keywords", D),
      field<&AlertRow::has_breaking_news>("has_breaking_news", D),
      field<&AlertRow::news_sentiment>("news_sentiment", O),
      field<&AlertRow::latest_news_ts>("latest_news_ts", O),
      field<&AlertRow::news_headline>("news_headline", O),
      field<&AlertRow::subscription_type>("subscription_type", O),
      field<&AlertRow::break_count>("break_count", O),
      field<&AlertRow::acceleration_ratio>("acceleration_ratio", O),
      field<&AlertRow::break_velocity>("break_velocity", O),
      field<&AlertRow::move_from_close>("move_from_close", O),
  }};
  static constexpr std::string_view NAME = "struct AlertRow";
  // The number must match the table, which has 41 entries; adding a field means changing both.
  static constexpr std::string_view EXPECTING = "struct AlertRow with 41 elements";
  static constexpr bool ACCEPTS_ARRAY = true;
};

// Gives the envelope code a plain function to call, so the table stays private to this source.
Result<void> read_alert_row(od::value& value, AlertRow& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

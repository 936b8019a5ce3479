/*
 * Decodes the details object of an alert, whose "type" key decides which struct the other keys
 * fill. One field table per kind ties JSON keys to members. The reader finds the tag, rewinds the
 * object, puts the matching kind into the variant and then walks the fields against that kind's
 * table. The order matters, since the visit that selects the table looks at the kind the variant
 * holds at that moment.
 */
#include "model/record_reader.hpp"

#include <array>

namespace orvane::json {
using presence_letters::R, presence_letters::O, presence_letters::D;

// Each entry binds a JSON key to a member, with a letter for how the key's absence is treated. A
// renamed key changes the accepted format, while a renamed member does not.
template <>
struct RecordSpec<HodBreakDetails> {
  static constexpr FieldTable FIELDS{std::array{
      field<&HodBreakDetails::previous_hod>("previous_hod", R),
      field<&HodBreakDetails::percent_above_hod>("percent_above_hod", R),
      field<&HodBreakDetails::break_count>("break_count", R),
      field<&HodBreakDetails::bar_timestamp>("bar_timestamp", O),
      field<&HodBreakDetails::first_break_ts>("first_break_ts", O),
      field<&HodBreakDetails::acceleration_ratio>("acceleration_ratio", O),
  }};
};

// Like the high break's table but without an acceleration ratio, so a key of that name is skipped
// as unknown here.
template <>
struct RecordSpec<LodBreakDetails> {
  static constexpr FieldTable FIELDS{std::array{
      field<&LodBreakDetails::previous_lod>("previous_lod", R),
      field<&LodBreakDetails::percent_below_lod>("percent_below_lod", R),
      field<&LodBreakDetails::break_count>("break_count", R),
      field<&LodBreakDetails::bar_timestamp>("bar_timestamp", O),
      field<&LodBreakDetails::first_break_ts>("first_break_ts", O),
  }};
};

// When price_change_pct is absent, the row built from these details shows a move of 0.0 percent.
template <>
struct RecordSpec<VolumeAccelerationDetails> {
  static constexpr FieldTable FIELDS{std::array{
      field<&VolumeAccelerationDetails::acceleration_ratio>("acceleration_ratio", R),
      field<&VolumeAccelerationDetails::early_volume_avg>("early_volume_avg", R),
      field<&VolumeAccelerationDetails::recent_volume_avg>("recent_volume_avg", R),
      field<&VolumeAccelerationDetails::recent_volume_total>("recent_volume_total", R),
      field<&VolumeAccelerationDetails::window_seconds>("window_seconds", R),
      field<&VolumeAccelerationDetails::price_change_pct>("price_change_pct", O),
      field<&VolumeAccelerationDetails::bar_timestamp>("bar_timestamp", O),
  }};
};

// There is no bar timestamp among these keys, so a row built from a reversal has none either.
template <>
struct RecordSpec<TopReversalDetails> {
  static constexpr FieldTable FIELDS{std::array{
      field<&TopReversalDetails::tier>("tier", R),
      field<&TopReversalDetails::gain_from_recent_low_pct>("gain_from_recent_low_pct", R),
      field<&TopReversalDetails::hod>("hod", R),
      field<&TopReversalDetails::hod_breaks>("hod_breaks", R),
      field<&TopReversalDetails::signals>("signals", R),
      field<&TopReversalDetails::rsi>("rsi", O),
      field<&TopReversalDetails::message>("message", R),
  }};
};

// Mirrors the top reversal, with the decline from the recent high and the low of day in place of
// the gain and the high.
template <>
struct RecordSpec<BottomReversalDetails> {
  static constexpr FieldTable FIELDS{std::array{
      field<&BottomReversalDetails::tier>("tier", R),
      field<&BottomReversalDetails::decline_from_recent_high_pct>("decline_from_recent_high_pct",
                                                                  R),
      field<&BottomReversalDetails::lod>("lod", R),
      field<&BottomReversalDetails::lod_breaks>("lod_breaks", R),
      field<&BottomReversalDetails::signals>("signals", R),
      field<&BottomReversalDetails::rsi>("rsi", O),
      field<&BottomReversalDetails::message>("message", R),
  }};
};

// The squeeze's fields; a micro squeeze has the same ones first, then its own.
inline constexpr std::array SQUEEZE_FIELDS{
    field<&SqueezeDetails::apex_bars>("apex_bars", R),
    field<&SqueezeDetails::apex_price>("apex_price", R),
    field<&SqueezeDetails::high_slope>("high_slope", R),
    field<&SqueezeDetails::low_slope>("low_slope", R),
    field<&SqueezeDetails::spread_pct>("spread_pct", R),
    field<&SqueezeDetails::vwap>("vwap", R),
    field<&SqueezeDetails::apex_vs_vwap_pct>("apex_vs_vwap_pct", R),
    field<&SqueezeDetails::candles_analyzed>("candles_analyzed", R),
    field<&SqueezeDetails::shape>("shape", R),
    field<&SqueezeDetails::message>("message", R),
    field<&SqueezeDetails::bar_timestamp>("bar_timestamp", O),
};

template <>
struct RecordSpec<SqueezeDetails> {
  static constexpr FieldTable FIELDS{SQUEEZE_FIELDS};
};

// The eleven squeeze keys are read into the nested squeeze member, yet in the JSON they stand in
// the same object as the three keys of the micro squeeze itself. A key added to SQUEEZE_FIELDS
// therefore reaches both kinds.
template <>
struct RecordSpec<MicroSqueezeDetails> {
  static constexpr FieldTable FIELDS{
      concat(nested_fields<&MicroSqueezeDetails::squeeze, SQUEEZE_FIELDS>(),
             std::array{
                 field<&MicroSqueezeDetails::high_r_squared>("high_r_squared", D),
                 field<&MicroSqueezeDetails::low_r_squared>("low_r_squared", D),
                 field<&MicroSqueezeDetails::avg_volume>("avg_volume", D),
             })};
};

namespace {

// The details hold one kind per AlertType, in the same order.
void emplace_kind(AlertDetails& out, AlertType kind) {
  // Emplacing makes a fresh value even when the variant already holds that kind, so nothing from
  // an earlier decode survives. There is no default case: an enumerator added without one would
  // leave the old kind in place.
  switch (kind) {
    case AlertType::hod_break:
      out.emplace<HodBreakDetails>();
      return;
    case AlertType::lod_break:
      out.emplace<LodBreakDetails>();
      return;
    case AlertType::volume_acceleration:
      out.emplace<VolumeAccelerationDetails>();
      return;
    case AlertType::top_reversal:
      out.emplace<TopReversalDetails>();
      return;
    case AlertType::bottom_reversal:
      out.emplace<BottomReversalDetails>();
      return;
    case AlertType::squeeze:
      out.emplace<SqueezeDetails>();
      return;
    case AlertType::micro_squeeze:
      out.emplace<MicroSqueezeDetails>();
      return;
  }
}

constexpr std::string_view TAG = "type";

// Every field but the tag, which has been read already (and may appear only once).
template <class Kind>
Result<void> read_kind(od::object& object, Kind& out) {
  // The walk meets the tag again after the rewind. Its first appearance is passed over because the
  // kind is already known, and a second one is an error. Other keys missing from the table are
  // skipped.
  bool tag_seen = false;
  return read_fields(object, out,
                     [&tag_seen](std::string_view key, od::field& field) -> Result<void> {
                       if (key != TAG) return skip(field.value());
                       if (tag_seen) return duplicate_field(TAG);
                       tag_seen = true;
                       return {};
                     });
}

}  // namespace

// Internally tagged: the "type" key picks the kind wherever it stands, then the object is walked
// again for that kind's fields. A tag in front (the usual case) is found at once.
Result<void> read_alert_details(od::value& value, AlertDetails& out) {
  od::object object;
  if (auto code = value.get_object().get(object)) {
    if (code == simdjson::INCORRECT_TYPE) {
      return invalid_type(value, "internally tagged enum AlertDetails");
    }
    return json_error(code);
  }
  od::value tag;
  // The unordered search finds the tag in any position. With "previous_hod" first and "type" last,
  // the search runs past the former, which is why the object must be rewound before its fields are
  // read.
  if (auto code = object.find_field_unordered(TAG).get(tag)) {
    if (code == simdjson::NO_SUCH_FIELD) return missing_field(TAG);
    return json_error(code);
  }
  AlertType kind{};
  // On-Demand reads values from the current position, so the tag must be consumed before the reset
  // moves that position.
  ORVANE_TRY(read(tag, kind));
  bool empty = false;
  // Only the error matters here; the flag is received because reset returns one, and the walk
  // copes with an object of any size.
  if (auto code = object.reset().get(empty)) return json_error(code);
  // Must come before the visit, which would otherwise read the fields into whichever kind the
  // variant held.
  emplace_kind(out, kind);
  return std::visit([&](auto& details) { return read_kind(object, details); }, out);
}

}  // namespace orvane::json

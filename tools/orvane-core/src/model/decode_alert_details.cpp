#include "model/record_reader.hpp"

#include <algorithm>
#include <array>

namespace orvane::json {
namespace {
constexpr Presence R = Presence::required;
constexpr Presence O = Presence::optional;
constexpr Presence D = Presence::defaulted;
}  // namespace

template <>
struct RecordSpec<HodBreakDetails> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"previous_hod", R},
      FieldSpec{"percent_above_hod", R},
      FieldSpec{"break_count", R},
      FieldSpec{"bar_timestamp", O},
      FieldSpec{"first_break_ts", O},
      FieldSpec{"acceleration_ratio", O},
  }};

  static Status read_field(HodBreakDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("previous_hod"):
        return read(v, d.previous_hod);
      case FIELDS.index("percent_above_hod"):
        return read(v, d.percent_above_hod);
      case FIELDS.index("break_count"):
        return read(v, d.break_count);
      case FIELDS.index("bar_timestamp"):
        return read(v, d.bar_timestamp);
      case FIELDS.index("first_break_ts"):
        return read(v, d.first_break_ts);
      case FIELDS.index("acceleration_ratio"):
        return read(v, d.acceleration_ratio);
    }
    return {};
  }
};

template <>
struct RecordSpec<LodBreakDetails> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"previous_lod", R},
      FieldSpec{"percent_below_lod", R},
      FieldSpec{"break_count", R},
      FieldSpec{"bar_timestamp", O},
      FieldSpec{"first_break_ts", O},
  }};

  static Status read_field(LodBreakDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("previous_lod"):
        return read(v, d.previous_lod);
      case FIELDS.index("percent_below_lod"):
        return read(v, d.percent_below_lod);
      case FIELDS.index("break_count"):
        return read(v, d.break_count);
      case FIELDS.index("bar_timestamp"):
        return read(v, d.bar_timestamp);
      case FIELDS.index("first_break_ts"):
        return read(v, d.first_break_ts);
    }
    return {};
  }
};

template <>
struct RecordSpec<VolumeAccelerationDetails> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"acceleration_ratio", R},
      FieldSpec{"early_volume_avg", R},
      FieldSpec{"recent_volume_avg", R},
      FieldSpec{"recent_volume_total", R},
      FieldSpec{"window_seconds", R},
      FieldSpec{"price_change_pct", O},
      FieldSpec{"bar_timestamp", O},
  }};

  static Status read_field(VolumeAccelerationDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("acceleration_ratio"):
        return read(v, d.acceleration_ratio);
      case FIELDS.index("early_volume_avg"):
        return read(v, d.early_volume_avg);
      case FIELDS.index("recent_volume_avg"):
        return read(v, d.recent_volume_avg);
      case FIELDS.index("recent_volume_total"):
        return read(v, d.recent_volume_total);
      case FIELDS.index("window_seconds"):
        return read(v, d.window_seconds);
      case FIELDS.index("price_change_pct"):
        return read(v, d.price_change_pct);
      case FIELDS.index("bar_timestamp"):
        return read(v, d.bar_timestamp);
    }
    return {};
  }
};

template <>
struct RecordSpec<TopReversalDetails> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"tier", R},
      FieldSpec{"gain_from_recent_low_pct", R},
      FieldSpec{"hod", R},
      FieldSpec{"hod_breaks", R},
      FieldSpec{"signals", R},
      FieldSpec{"rsi", O},
      FieldSpec{"message", R},
  }};

  static Status read_field(TopReversalDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("tier"):
        return read(v, d.tier);
      case FIELDS.index("gain_from_recent_low_pct"):
        return read(v, d.gain_from_recent_low_pct);
      case FIELDS.index("hod"):
        return read(v, d.hod);
      case FIELDS.index("hod_breaks"):
        return read(v, d.hod_breaks);
      case FIELDS.index("signals"):
        return read(v, d.signals);
      case FIELDS.index("rsi"):
        return read(v, d.rsi);
      case FIELDS.index("message"):
        return read(v, d.message);
    }
    return {};
  }
};

template <>
struct RecordSpec<BottomReversalDetails> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"tier", R},
      FieldSpec{"decline_from_recent_high_pct", R},
      FieldSpec{"lod", R},
      FieldSpec{"lod_breaks", R},
      FieldSpec{"signals", R},
      FieldSpec{"rsi", O},
      FieldSpec{"message", R},
  }};

  static Status read_field(BottomReversalDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("tier"):
        return read(v, d.tier);
      case FIELDS.index("decline_from_recent_high_pct"):
        return read(v, d.decline_from_recent_high_pct);
      case FIELDS.index("lod"):
        return read(v, d.lod);
      case FIELDS.index("lod_breaks"):
        return read(v, d.lod_breaks);
      case FIELDS.index("signals"):
        return read(v, d.signals);
      case FIELDS.index("rsi"):
        return read(v, d.rsi);
      case FIELDS.index("message"):
        return read(v, d.message);
    }
    return {};
  }
};

// The squeeze's fields; a micro squeeze has the same ones first, then its own.
inline constexpr std::array SQUEEZE_FIELD_SPECS{
    FieldSpec{"apex_bars", R},        FieldSpec{"apex_price", R},       FieldSpec{"high_slope", R},
    FieldSpec{"low_slope", R},        FieldSpec{"spread_pct", R},       FieldSpec{"vwap", R},
    FieldSpec{"apex_vs_vwap_pct", R}, FieldSpec{"candles_analyzed", R}, FieldSpec{"shape", R},
    FieldSpec{"message", R},          FieldSpec{"bar_timestamp", O},
};

template <std::size_t N, std::size_t M>
constexpr std::array<FieldSpec, N + M> concat(const std::array<FieldSpec, N>& first,
                                              const std::array<FieldSpec, M>& second) {
  std::array<FieldSpec, N + M> all{};
  std::copy(first.begin(), first.end(), all.begin());
  std::copy(second.begin(), second.end(), all.begin() + N);
  return all;
}

template <>
struct RecordSpec<SqueezeDetails> {
  static constexpr FieldTable FIELDS{SQUEEZE_FIELD_SPECS};

  static Status read_field(SqueezeDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("apex_bars"):
        return read(v, d.apex_bars);
      case FIELDS.index("apex_price"):
        return read(v, d.apex_price);
      case FIELDS.index("high_slope"):
        return read(v, d.high_slope);
      case FIELDS.index("low_slope"):
        return read(v, d.low_slope);
      case FIELDS.index("spread_pct"):
        return read(v, d.spread_pct);
      case FIELDS.index("vwap"):
        return read(v, d.vwap);
      case FIELDS.index("apex_vs_vwap_pct"):
        return read(v, d.apex_vs_vwap_pct);
      case FIELDS.index("candles_analyzed"):
        return read(v, d.candles_analyzed);
      case FIELDS.index("shape"):
        return read(v, d.shape);
      case FIELDS.index("message"):
        return read(v, d.message);
      case FIELDS.index("bar_timestamp"):
        return read(v, d.bar_timestamp);
    }
    return {};
  }
};

template <>
struct RecordSpec<MicroSqueezeDetails> {
  static constexpr FieldTable FIELDS{concat(SQUEEZE_FIELD_SPECS, std::array{
                                                                     FieldSpec{"high_r_squared", D},
                                                                     FieldSpec{"low_r_squared", D},
                                                                     FieldSpec{"avg_volume", D},
                                                                 })};
  static constexpr std::size_t SQUEEZE_FIELDS = RecordSpec<SqueezeDetails>::FIELDS.size();

  static Status read_field(MicroSqueezeDetails& d, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("high_r_squared"):
        return read(v, d.high_r_squared);
      case FIELDS.index("low_r_squared"):
        return read(v, d.low_r_squared);
      case FIELDS.index("avg_volume"):
        return read(v, d.avg_volume);
    }
    return RecordSpec<SqueezeDetails>::read_field(d.squeeze, index, v);
  }
};

namespace {

// The details hold one kind per AlertType, in the same order.
void emplace_kind(AlertDetails& out, AlertType kind) {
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
Status read_kind(od::object& object, Kind& out) {
  using Spec = RecordSpec<Kind>;
  SeenFields seen(Spec::FIELDS);
  bool tag_seen = false;
  ORVANE_TRY(for_each_raw_field(object, [&](od::field& field) -> Status {
    int index = Spec::FIELDS.find_raw(field.key().raw());
    if (index < 0) {
      std::string_view key;
      ORVANE_TRY(key_of(field, key));
      if (key == TAG) {
        if (tag_seen) return duplicate_field(TAG);
        tag_seen = true;
        return {};
      }
      index = Spec::FIELDS.find(key);
      if (index < 0) return skip(field.value());
    }
    ORVANE_TRY(seen.insert(static_cast<std::size_t>(index)));
    return Spec::read_field(out, static_cast<std::size_t>(index), field.value());
  }));
  return seen.check_required();
}

}  // namespace

// Internally tagged: the "type" key picks the kind wherever it stands, then the object is walked
// again for that kind's fields. A tag in front (the usual case) is found at once.
Status read_alert_details(od::value& value, AlertDetails& out) {
  od::object object;
  if (auto code = value.get_object().get(object)) {
    if (code == simdjson::INCORRECT_TYPE) {
      return invalid_type(value, "internally tagged enum AlertDetails");
    }
    return json_error(code);
  }
  od::value tag;
  if (auto code = object.find_field_unordered(TAG).get(tag)) {
    if (code == simdjson::NO_SUCH_FIELD) return missing_field(TAG);
    return json_error(code);
  }
  AlertType kind{};
  ORVANE_TRY(read(tag, kind));
  bool empty = false;
  if (auto code = object.reset().get(empty)) return json_error(code);
  emplace_kind(out, kind);
  return std::visit([&](auto& details) { return read_kind(object, details); }, out);
}

}  // namespace orvane::json

/*
 * Takes a whole evaluated alert from the generator and breaks it in one chosen way, returning the
 * text together with the fault and, where one applies, the spoiled key. Faults in the content are
 * made on the JSON tree before it is written out; faults in the form, which a JSON tree cannot
 * hold, are made on the text afterwards. The maker has its own random engine, so its choices take
 * nothing from the generator's stream. The tables of names and required keys must agree with what
 * the generator writes, or a fault could miss its target.
 */
#include "generator/malformed_body.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;

// The pool that next draws from with equal odds. A fault left out here can still be asked for
// through make, but is never drawn.
constexpr BodyFault FAULTS[] = {
    BodyFault::missing_field,
    BodyFault::missing_details_field,
    BodyFault::missing_details_type,
    BodyFault::unknown_details_type,
    BodyFault::wrong_type,
    BodyFault::unknown_name,
    BodyFault::bad_integer,
    BodyFault::bad_date_time,
    BodyFault::duplicate_key,
    BodyFault::trailing_text,
    BodyFault::truncated,
    BodyFault::not_an_object,
    BodyFault::not_json,
};

// Read by the enumerator's numeric value, so the order must be that of BodyFault with no gaps:
// truncated has the value 10 and its name stands at index 10.
constexpr std::string_view FAULT_NAMES[] = {
    "missing_field",
    "missing_details_field",
    "missing_details_type",
    "unknown_details_type",
    "wrong_type",
    "unknown_name",
    "bad_integer",
    "bad_date_time",
    "duplicate_key",
    "trailing_text",
    "truncated",
    "not_an_object",
    "not_json",
};

// Only keys that every generated body holds belong here. Erasing an optional key that happened to
// be absent would change nothing and leave a valid body labelled as broken.
constexpr std::string_view REQUIRED_FIELDS[] = {
    "symbol",
    "timestamp",
    "alert_type",
    "price",
    "volume",
    "volume_ratio",
    "session",
    "details",
    "quality_tier",
    "recommendation",
    "confidence_score",
    "reasoning",
    "evaluation_latency_us",
};

// The required keys of each kind's details (the squeeze's eleven minus its optional bar time).
const std::map<std::string, std::vector<std::string_view>>& required_details_fields() {
  // Built once, on the first call, and declared before the map because the map copies it for both
  // squeeze kinds.
  static const std::vector<std::string_view> squeeze = {
      "apex_bars", "apex_price",       "high_slope",       "low_slope", "spread_pct",
      "vwap",      "apex_vs_vwap_pct", "candles_analyzed", "shape",     "message"};
  static const std::map<std::string, std::vector<std::string_view>> fields = {
      {"hod_break", {"previous_hod", "percent_above_hod", "break_count"}},
      {"lod_break", {"previous_lod", "percent_below_lod", "break_count"}},
      {"volume_acceleration",
       {"acceleration_ratio", "early_volume_avg", "recent_volume_avg", "recent_volume_total",
        "window_seconds"}},
      {"top_reversal",
       {"tier", "gain_from_recent_low_pct", "hod", "hod_breaks", "signals", "message"}},
      {"bottom_reversal",
       {"tier", "decline_from_recent_high_pct", "lod", "lod_breaks", "signals", "message"}},
      {"squeeze", squeeze},
      {"micro_squeeze", squeeze},
  };
  return fields;
}

constexpr std::string_view ENUM_FIELDS[] = {"alert_type", "session", "quality_tier",
                                            "recommendation"};
// The first two respell a real kind, hod_break, in another style, which catches a decoder that
// ignores case or underscores.
constexpr std::string_view UNKNOWN_KINDS[] = {"HOD_BREAK", "hodBreak", "gap_up", "halt_resume", ""};
constexpr std::string_view NOT_JSON[] = {"", "symbol=NVTX price=3.42", "<alert/>", "\xff\xfe{}",
                                         "{symbol: 'NVTX'}"};

// A value of another JSON type that still says the same thing, as a careless writer would put it.
Json retyped(const Json& value) {
  // Numbers and booleans become their own text, so 3.42 turns into "3.42". A list becomes the JSON
  // text of its first element, and an object becomes its "type" name. A string has no such
  // counterpart and is replaced by the number 7.
  switch (value.type()) {
    case Json::value_t::string:
      return 7;
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.dump();
    case Json::value_t::array:
      return value.empty() ? std::string() : value[0].dump();
    case Json::value_t::object:
      return value.value("type", "object");
    default:
      return 0;
  }
}

// All-capital names go lower case, the others gain a capital: "TAKE" → "take", "regular" →
// "Regular", "A" → "a".
std::string wrong_case(std::string name) {
  // Relies on names that are either all capitals or start with a lower-case letter; "Regular"
  // would come back unchanged. The casts to unsigned char are needed because the character
  // functions are undefined for negative values.
  bool has_lower = false;
  for (const char c : name) has_lower |= std::islower(static_cast<unsigned char>(c)) != 0;
  if (has_lower) {
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  } else {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

std::span<const BodyFault> body_faults() {
  return FAULTS;
}

std::string_view name(BodyFault fault) {
  return FAULT_NAMES[static_cast<std::size_t>(fault)];
}

MalformedBodyMaker::MalformedBodyMaker(std::uint64_t seed) : engine_(seed) {}

std::size_t MalformedBodyMaker::index_below(std::size_t size) {
  // Both ends of the distribution are included, hence the minus one. The size must be at least
  // one, since zero would wrap around to the largest value and give an index outside the list.
  return std::uniform_int_distribution<std::size_t>(0, size - 1)(engine_);
}

MalformedBody MalformedBodyMaker::next(AlertGenerator& generator, Instant now) {
  // Spends one draw on the fault before make spends its own, so next and make with the same fault
  // do not yield the same body from the same seed.
  return make(generator, FAULTS[index_below(std::size(FAULTS))], now);
}

MalformedBody MalformedBodyMaker::make(AlertGenerator& generator, BodyFault fault, Instant now) {
  Json body = generator.next_evaluated_alert(now);
  // Points into the body's own storage. An ordered_json object keeps its members in a vector, so
  // adding or erasing a key of the body can invalidate this reference; no case below uses it after
  // doing so.
  Json& details = body["details"];
  MalformedBody out{fault, {}, {}};
  const auto pick = [&](const auto& names) {
    return std::string(names[index_below(std::size(names))]);
  };

  switch (fault) {
    case BodyFault::missing_field:
      out.key = pick(REQUIRED_FIELDS);
      body.erase(out.key);
      break;
    case BodyFault::missing_details_field: {
      // The kind is read while the details are still whole. at() throws for a kind without a row
      // in the table, so a new alert kind needs one.
      const std::string key =
          pick(required_details_fields().at(details["type"].get<std::string>()));
      details.erase(key);
      out.key = "details." + key;
      break;
    }
    case BodyFault::missing_details_type:
      details.erase("type");
      out.key = "details.type";
      break;
    case BodyFault::unknown_details_type:
      details["type"] = pick(UNKNOWN_KINDS);
      out.key = "details.type";
      break;
    case BodyFault::wrong_type: {
      // Any key of the record or of its details: optional keys must have their type too.
      const bool inside = index_below(3) == 0;
      Json& object = inside ? details : body;
      auto key = std::next(object.begin(), static_cast<std::ptrdiff_t>(index_below(object.size())));
      out.key = (inside ? "details." : "") + key.key();
      *key = retyped(*key);
      break;
    }
    case BodyFault::unknown_name:
      out.key = pick(ENUM_FIELDS);
      body[out.key] = wrong_case(body[out.key]);
      break;
    case BodyFault::bad_integer: {
      // Each value breaks one rule: below zero, a fraction, or one step past a limit, such as
      // 2,147,483,648 for total_points. The limits are widened before the step, so the sum itself
      // does not overflow. An optional key that the alert lacks is added by the assignment, so the
      // fault is present either way.
      const std::pair<std::string_view, Json> choices[] = {
          {"evaluation_latency_us", -1},
          {"volume", body["volume"].get<double>() + 0.5},
          {"total_points", std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1},
          {"sample_size", std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1},
          {"float_shares", std::uint64_t{std::numeric_limits<std::int64_t>::max()} + 1},
      };
      const auto& [key, value] = choices[index_below(std::size(choices))];
      out.key = key;
      body[out.key] = value;
      break;
    }
    case BodyFault::bad_date_time: {
      // A date only, no zone, an offset of a whole day, or slashes.
      const std::string time = body["timestamp"];
      // Cuts off the last character, the zone mark, so that a bare local time or another offset
      // can be made from the rest.
      const std::string local = time.substr(0, time.size() - 1);
      const std::string choices[] = {
          time.substr(0, 10), local, local + "+24:00",
          fmt::format("{}/{}/{}", time.substr(0, 4), time.substr(5, 2), time.substr(8))};
      // The bar time is optional, so it is chosen only when present, and then half the time. The
      // bad value is made from the alert's own timestamp in both cases.
      out.key = details.contains("bar_timestamp") && index_below(2) == 0 ? "details.bar_timestamp"
                                                                         : "timestamp";
      (out.key == "timestamp" ? body["timestamp"] : details["bar_timestamp"]) =
          choices[index_below(std::size(choices))];
      break;
    }
    default:
      break;
  }

  // Written without spaces or a final newline, so the last character is the closing brace. The
  // duplicate key below is inserted just before it.
  std::string text = body.dump();
  switch (fault) {
    case BodyFault::duplicate_key: {
      // The JSON writer cannot repeat a key, so the repeat goes into the text.
      auto key = std::next(body.begin(), static_cast<std::ptrdiff_t>(index_below(body.size())));
      out.key = key.key();
      // The repeat has the same value as the first: a body with "price":3.42 gains a second
      // "price":3.42 at its end. Only a decoder that looks for repeated keys will notice.
      text.insert(text.size() - 1, fmt::format(",{}:{}", Json(out.key).dump(), key->dump()));
      break;
    }
    case BodyFault::trailing_text: {
      const std::string tails[] = {"\n" + text, "]", " x", ",{}"};
      text += tails[index_below(std::size(tails))];
      break;
    }
    case BodyFault::truncated:
      // Keeps between 1 and size minus 1 characters, so 500 become 1 to 499. The text is never
      // empty and always loses at least its closing brace.
      text.resize(1 + index_below(text.size() - 1));
      break;
    case BodyFault::not_an_object: {
      // Wrapped in an array, written as one JSON string (encoded twice), or null.
      const std::string shapes[] = {"[" + text + "]", Json(text).dump(), "null"};
      text = shapes[index_below(std::size(shapes))];
      break;
    }
    case BodyFault::not_json:
      // Replaces the whole text, so the alert only serves to move the generator on. This has to
      // happen after the dump, as one entry is not valid UTF-8 and the JSON writer throws on such
      // strings.
      text = pick(NOT_JSON);
      break;
    default:
      break;
  }
  out.body = std::move(text);
  return out;
}

}  // namespace orvane::sim

/*
 * Turns simdjson On-Demand values into typed C++ values and words the error when one does not fit.
 * A scalar reader makes one typed access, and only if that fails do access_error or integer_error
 * look at the value again to explain why. The enum readers share read_enum, which maps a name to
 * its index in a table. On-Demand parses lazily, so a value is checked only when something visits
 * it; skip therefore walks an unclaimed value through skip_at rather than passing over it. Nothing
 * here holds state between calls: results go to the out parameter and failures come back in the
 * Result.
 */
#include "model/json_reader.hpp"

#include "model/rfc3339.hpp"

#include <fmt/format.h>

#include <limits>

namespace orvane::json {
namespace {

// Unknown values nested deeper than this are refused rather than walked by recursion.
constexpr int MAX_SKIP_DEPTH = 128;

// The raw token runs up to the start of the next one, so it can end in whitespace: for `5 ,` it is
// "5 ", trimmed here to "5". The view points into the JSON text and copies nothing.
std::string_view trimmed_token(od::value& value) {
  std::string_view token = value.raw_json_token();
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

// Goes by spelling, not by value: 1e3 and 2.0 both count as fractional although they are whole
// numbers. Meant for number tokens only, as the letter e also occurs in true and false.
bool looks_fractional(std::string_view token) {
  return token.find_first_of(".eE") != std::string_view::npos;
}

}  // namespace

// Looks only at the type and the raw token and never at a parsed value, so it can still name a
// value whose typed access has just failed.
std::string describe(od::value& value) {
  od::json_type type{};
  if (value.type().get(type)) return "a malformed value";
  switch (type) {
    case od::json_type::object:
      return "map";
    case od::json_type::array:
      return "sequence";
    case od::json_type::string:
      // The raw token still has its quotes and escapes, so the format adds none.
      return fmt::format("string {}", trimmed_token(value));
    case od::json_type::number: {
      const std::string_view token = trimmed_token(value);
      return fmt::format("{} `{}`", looks_fractional(token) ? "floating point" : "integer", token);
    }
    case od::json_type::boolean:
      return fmt::format("boolean `{}`", trimmed_token(value));
    case od::json_type::null:
      return "null";
  }
  return "a value";
}

namespace {

Error invalid_value(std::string_view what, std::string_view expecting) {
  return Error::msg(fmt::format("invalid value: {}, expected {}", what, expecting));
}

// The error of a failed typed access: a wrong type is named, anything else is malformed JSON.
Error access_error(simdjson::error_code code, od::value& value, std::string_view expecting) {
  if (code == simdjson::INCORRECT_TYPE) return invalid_type(value, expecting);
  return json_error(code);
}

// Why a number did not fit an integer field, for the error text.
template <class Int>
Error integer_error(od::value& value, std::string_view name) {
  // Runs after read_integer has failed and sorts the causes in order: not a number, a number with
  // a fraction or exponent, then an integer out of range. For an i32 field, 1.0 gives an invalid
  // type, while 3000000000 gives an invalid value.
  od::json_type type{};
  if (auto code = value.type().get(type)) return json_error(code);
  if (type != od::json_type::number) return invalid_type(value, name);
  const std::string_view token = trimmed_token(value);
  od::number_type number_type{};
  if (auto code = value.get_number_type().get(number_type)) return json_error(code);
  if (number_type == od::number_type::floating_point_number || looks_fractional(token)) {
    return invalid_type(value, name);
  }
  // A well-formed integer, then, but outside the field's range.
  return invalid_value(fmt::format("integer `{}`", token), name);
}

// Integers are strict: no fraction, no exponent, and within the field's range. The common case
// is one parse; the error texts are worked out only on failure.
template <class Int>
Result<void> read_integer(od::value& value, Int& out, std::string_view name) {
  if constexpr (std::is_signed_v<Int>) {
    std::int64_t number = 0;
    // get() returns an error code, so the `!` means success, and number is compared only once it
    // has been parsed. The 64-bit parse comes first so that the range check sees the full number
    // before the cast can cut it short.
    if (!value.get_int64().get(number) && number >= std::numeric_limits<Int>::min() &&
        number <= std::numeric_limits<Int>::max()) {
      out = static_cast<Int>(number);
      return {};
    }
  } else {
    std::uint64_t number = 0;
    // No lower bound is needed: a negative number already fails the unsigned parse and is reported
    // as an out-of-range integer.
    if (!value.get_uint64().get(number) && number <= std::numeric_limits<Int>::max()) {
      out = static_cast<Int>(number);
      return {};
    }
  }
  return integer_error<Int>(value, name);
}

// The index of a name in the table is the enumerator's numeric value, so the table must list the
// names in enumerator order, without gaps. Two forms are accepted: a plain string, or an object
// whose single key is the name and whose value is null.
template <class Enum, std::size_t N>
Result<void> read_enum(od::value& value, Enum& out, const std::array<std::string_view, N>& names,
                       std::string_view expecting) {
  const auto select = [&](std::string_view name) -> Result<void> {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == name) {
        out = static_cast<Enum>(i);
        return {};
      }
    }
    return unknown_variant(name, names.data(), N);
  };

  od::json_type type{};
  if (auto code = value.type().get(type)) return json_error(code);
  if (type == od::json_type::string) {
    std::string_view name;
    if (auto code = value.get_string().get(name)) return json_error(code);
    return select(name);
  }
  if (type != od::json_type::object) return invalid_type(value, expecting);

  // The generic form of a unit variant: {"Name": null}.
  od::object object;
  if (auto code = value.get_object().get(object)) return json_error(code);
  std::size_t count = 0;
  ORVANE_TRY(for_each_field(object, [&](std::string_view key, od::value variant) -> Result<void> {
    // Counted before the key is looked up, so a second key is refused with length 2 whatever its
    // name. By then the first key has already set out, so out means something only on success.
    if (++count > 1) return invalid_length(count, "map with a single key");
    ORVANE_TRY(select(key));
    bool null = false;
    ORVANE_TRY(is_null(variant, null));
    if (!null) return invalid_type(variant, "unit variant");
    return {};
  }));
  // An empty object never enters the callback, so it has to be caught here.
  if (count == 0) return invalid_length(0, "map with a single key");
  return {};
}

// Order matters in this and the next three tables, because read_enum casts the index to the enum:
// in RECOMMENDATION_NAMES, "CAUTION" at index 1 becomes the enumerator with value 1.
constexpr std::array<std::string_view, 7> ALERT_TYPE_NAMES = {
    info(AlertType::hod_break).json_name,           info(AlertType::lod_break).json_name,
    info(AlertType::volume_acceleration).json_name, info(AlertType::top_reversal).json_name,
    info(AlertType::bottom_reversal).json_name,     info(AlertType::squeeze).json_name,
    info(AlertType::micro_squeeze).json_name,
};
constexpr std::array<std::string_view, 3> QUALITY_TIER_NAMES = {
    info(QualityTier::A).letter, info(QualityTier::B).letter, info(QualityTier::C).letter};
constexpr std::array<std::string_view, 3> RECOMMENDATION_NAMES = {"TAKE", "CAUTION", "PASS"};
constexpr std::array<std::string_view, 4> SESSION_NAMES = {"premarket", "regular", "afterhours",
                                                           "unknown"};

Result<void> skip_at(od::value& value, int depth) {
  // The outermost value has depth 0, so 128 levels below it are still walked and the next one is
  // refused.
  if (depth > MAX_SKIP_DEPTH) return Error::msg("recursion limit exceeded");
  od::json_type type{};
  if (auto code = value.type().get(type)) return json_error(code);
  switch (type) {
    case od::json_type::object: {
      od::object object;
      if (auto code = value.get_object().get(object)) return json_error(code);
      return for_each_field(
          object, [&](std::string_view, od::value member) { return skip_at(member, depth + 1); });
    }
    case od::json_type::array: {
      od::array array;
      if (auto code = value.get_array().get(array)) return json_error(code);
      std::size_t count = 0;
      return for_each_element(array, count, [&](std::size_t, od::value& element) {
        return skip_at(element, depth + 1);
      });
    }
    case od::json_type::string: {
      std::string_view text;
      // The text is dropped, but unescaping it is what finds a bad escape.
      if (auto code = value.get_string().get(text)) return json_error(code);
      return {};
    }
    case od::json_type::number: {
      double number = 0.0;
      // Read as a double because that takes fractions, exponents and integers alike, including
      // integers too long for 64 bits.
      if (auto code = value.get_double().get(number)) return json_error(code);
      return {};
    }
    case od::json_type::boolean: {
      bool flag = false;
      if (auto code = value.get_bool().get(flag)) return json_error(code);
      return {};
    }
    case od::json_type::null: {
      bool null = false;
      if (auto code = value.is_null().get(null)) return json_error(code);
      // type() goes by the token's first character, so a misspelt word beginning with n also lands
      // in this case and must be refused.
      if (!null) return json_error(simdjson::N_ATOM_ERROR);
      return {};
    }
  }
  return json_error(simdjson::TAPE_ERROR);
}

}  // namespace

Error missing_field(std::string_view name) {
  return Error::msg(fmt::format("missing field `{}`", name));
}

Error duplicate_field(std::string_view name) {
  return Error::msg(fmt::format("duplicate field `{}`", name));
}

Error invalid_length(std::size_t length, std::string_view expecting) {
  return Error::msg(fmt::format("invalid length {}, expected {}", length, expecting));
}

// The wording follows the count. For a recommendation of HOLD it is: unknown variant `HOLD`,
// expected one of `TAKE`, `CAUTION`, `PASS`. names must hold at least count entries.
Error unknown_variant(std::string_view name, const std::string_view* names, std::size_t count) {
  std::string expected;
  if (count == 0) {
    expected = "there are no variants";
  } else if (count == 1) {
    expected = fmt::format("expected `{}`", names[0]);
  } else if (count == 2) {
    expected = fmt::format("expected `{}` or `{}`", names[0], names[1]);
  } else {
    expected = "expected one of ";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) expected += ", ";
      fmt::format_to(std::back_inserter(expected), "`{}`", names[i]);
    }
  }
  return Error::msg(fmt::format("unknown variant `{}`, {}", name, expected));
}

Error invalid_type(od::value& value, std::string_view expecting) {
  return Error::msg(fmt::format("invalid type: {}, expected {}", describe(value), expecting));
}

Error json_error(simdjson::error_code code) {
  return Error::msg(fmt::format("invalid JSON: {}", simdjson::error_message(code)));
}

// The resulting view points into the JSON text or, for an escaped key, into the parser's string
// buffer. It owns nothing, so copy the key if it must outlive the document.
Result<void> key_of(od::field& field, std::string_view& key) {
  // Stage 1 has checked that every string is closed, so the scan stops at its quote at the latest.
  const char* const begin = field.key().raw();
  const char* end = begin;
  while (*end != '"' && *end != '\\') ++end;
  // Meeting the closing quote before a backslash proves that the key has no escape, so its raw
  // bytes are the key.
  if (*end == '"') {
    key = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return {};
  }
  if (auto code = field.unescaped_key().get(key)) return json_error(code);
  return {};
}

Result<void> skip(od::value& value) {
  return skip_at(value, 0);
}

// null is meaningful only on success. A value that turns out not to be null can still be read
// afterwards, as the optional reader does.
Result<void> is_null(od::value& value, bool& null) {
  if (auto code = value.is_null().get(null)) return json_error(code);
  return {};
}

Result<void> read(od::value& value, std::string& out) {
  std::string_view text;
  if (auto code = value.get_string().get(text)) return access_error(code, value, "a string");
  // text points into the parser's memory, so it is copied; assign reuses the capacity out already
  // has.
  out.assign(text);
  return {};
}

Result<void> read(od::value& value, bool& out) {
  if (auto code = value.get_bool().get(out)) return access_error(code, value, "a boolean");
  return {};
}

Result<void> read(od::value& value, double& out) {
  if (auto code = value.get_double().get(out)) return access_error(code, value, "f64");
  return {};
}

Result<void> read(od::value& value, float& out) {
  double number = 0.0;
  if (auto code = value.get_double().get(number)) return access_error(code, value, "f32");
  out = static_cast<float>(number);
  return {};
}

Result<void> read(od::value& value, std::int32_t& out) {
  return read_integer(value, out, "i32");
}
Result<void> read(od::value& value, std::int64_t& out) {
  return read_integer(value, out, "i64");
}
Result<void> read(od::value& value, std::uint32_t& out) {
  return read_integer(value, out, "u32");
}
Result<void> read(od::value& value, std::uint64_t& out) {
  return read_integer(value, out, "u64");
}

Result<void> read(od::value& value, std::vector<std::string>& out) {
  od::array array;
  if (auto code = value.get_array().get(array)) return access_error(code, value, "a sequence");
  // The strings already there are read over, so a list decoded again allocates nothing.
  std::size_t count = 0;
  ORVANE_TRY(for_each_element(array, count, [&](std::size_t index, od::value& element) {
    // Elements arrive in order, so index is at most out.size() and appending one string is always
    // enough.
    if (index == out.size()) out.emplace_back();
    return read(element, out[index]);
  }));
  // Drops leftovers from an earlier, longer list: with three strings in out and two in the JSON,
  // two are overwritten and the third is removed. An error returns before this, leaving out partly
  // overwritten.
  out.resize(count);
  return {};
}

Result<void> read(od::value& value, UtcTime& out) {
  std::string_view text;
  if (auto code = value.get_string().get(text)) {
    return access_error(code, value, "an RFC 3339 date-time string");
  }
  auto parsed = parse_rfc3339(text);
  if (!parsed) return parsed.error();
  out = *parsed;
  return {};
}

Result<void> read(od::value& value, LocalTime& out) {
  UtcTime utc;
  ORVANE_TRY(read(value, utc));
  // The offset written in the text only serves to find the instant: 12:00:00+05:00 is 07:00 UTC,
  // which then gets the local zone's offset.
  out = to_local_time(utc);
  return {};
}

Result<void> read(od::value& value, AlertType& out) {
  return read_enum(value, out, ALERT_TYPE_NAMES, "enum AlertType");
}

Result<void> read(od::value& value, QualityTier& out) {
  return read_enum(value, out, QUALITY_TIER_NAMES, "enum QualityTier");
}

Result<void> read(od::value& value, TradeRecommendation& out) {
  return read_enum(value, out, RECOMMENDATION_NAMES, "enum TradeRecommendation");
}

Result<void> read(od::value& value, TradingSession& out) {
  return read_enum(value, out, SESSION_NAMES, "enum TradingSession");
}

Result<void> read_char(od::value& value, std::string& out) {
  std::string_view text;
  if (auto code = value.get_string().get(text)) return access_error(code, value, "a character");
  // The text is valid UTF-8 (stage 1 checks it), so the lead byte tells the code point's length.
  std::size_t length = 0;
  if (!text.empty()) {
    // Worked example: é is C3 A9, and its lead byte C3 is below E0, so the length is 2 and matches
    // the size. For "ab" the lead byte gives 1 against a size of 2, so it is refused, as is a
    // letter followed by a separate combining accent.
    const auto lead = static_cast<unsigned char>(text[0]);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  // Empty text needs its own test, since its size equals the initial length of 0.
  if (text.empty() || text.size() != length) {
    return invalid_value(fmt::format("string \"{}\"", text), "a character");
  }
  out.assign(text);
  return {};
}

}  // namespace orvane::json

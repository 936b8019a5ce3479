#pragma once

// Typed readers over simdjson On-Demand values, shared by the record decoders. Private to the
// model: only the decoder sources include it, so simdjson stays out of the public headers.

#include "model/alert_types.hpp"
#include "model/time.hpp"
#include "util/error.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::json {

namespace od = simdjson::ondemand;

using Status = Result<void>;

// Returns the error of a failed step from the enclosing function. (The variable's name is unique
// per use, as these nest inside lambdas.)
#define ORVANE_TRY(expr) ORVANE_TRY_NAMED(expr, ORVANE_TRY_CONCAT(orvane_status_, __COUNTER__))
#define ORVANE_TRY_CONCAT(a, b) ORVANE_TRY_CONCAT2(a, b)
#define ORVANE_TRY_CONCAT2(a, b) a##b
// `name` is a declarator here, so it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define ORVANE_TRY_NAMED(expr, name) \
  do {                               \
    if (auto name = (expr); !name) { \
      return name.error();           \
    }                                \
  } while (false)

// ---- error texts ------------------------------------------------------------------------------

Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
Error invalid_length(std::size_t length, std::string_view expecting);
Error unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
Error invalid_type(od::value& value, std::string_view expecting);
Error json_error(simdjson::error_code code);

// How a value is named in error texts: "map", "sequence", "string \"x\"", "integer `5`", ...
std::string describe(od::value& value);

// ---- field tables -----------------------------------------------------------------------------

enum class Presence : std::uint8_t { required, optional, defaulted };

struct FieldSpec {
  std::string_view name;
  Presence presence;
};

// A record's fields in declaration order with a small open-addressing index by name, built at
// compile time. The index hashes a key's first eight bytes, which can be read straight from the
// padded input without first finding where the key ends; one hash and usually one comparison.
template <std::size_t N>
class FieldTable {
 public:
  static_assert(N > 0 && N <= 64, "fields are tracked in a 64-bit set");
  static_assert(std::endian::native == std::endian::little, "key prefixes are read little-endian");

  constexpr explicit FieldTable(const std::array<FieldSpec, N>& fields) : fields_(fields) {
    slots_.fill(-1);
    for (std::size_t i = 0; i < N; ++i) {
      const std::string_view name = fields_[i].name;
      if (name.size() > 8 * WORDS) throw "field name too long for the index";
      for (std::size_t w = 0; w < WORDS; ++w) {
        words_[i][w] = prefix(name.substr(std::min(name.size(), 8 * w)));
      }
      std::size_t slot = mix(words_[i][0]);
      while (slots_[slot] >= 0) slot = (slot + 1) & (SLOTS - 1);
      slots_[slot] = static_cast<std::int8_t>(i);
    }
  }

  static constexpr std::size_t size() { return N; }
  constexpr const FieldSpec& operator[](std::size_t index) const { return fields_[index]; }

  // The field's index, or -1 for a key that is not one of the record's fields.
  constexpr int find(std::string_view key) const {
    const std::uint64_t word = prefix(key);
    for (std::size_t slot = mix(word); slots_[slot] >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      const auto i = static_cast<std::size_t>(static_cast<std::uint8_t>(slots_[slot]));
      if (words_[i][0] == word && fields_[i].name == key) return slots_[slot];
    }
    return -1;
  }

  // The same for a key as it stands in the input, `raw` pointing just past its opening quote.
  // The input is padded, so reading up to 32 bytes past the key's start is safe. A key written
  // with escapes is not found here (the caller then unescapes it and uses `find`).
  int find_raw(const char* raw) const {
    std::uint64_t word = load(raw);
    // Cut the word at the first quote, the key's end when it is shorter than eight bytes.
    const std::uint64_t x = word ^ 0x2222222222222222ULL;
    const std::uint64_t quotes = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
    if (quotes != 0) word &= low_bytes(static_cast<std::size_t>(std::countr_zero(quotes) / 8));
    for (std::size_t slot = mix(word); slots_[slot] >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      const auto i = static_cast<std::size_t>(static_cast<std::uint8_t>(slots_[slot]));
      if (words_[i][0] == word && same_rest(raw, i)) return slots_[slot];
    }
    return -1;
  }

  // The index of a field by name, for case labels; a misspelt name does not compile.
  consteval std::size_t index(std::string_view name) const {
    const int found = find(name);
    if (found < 0) throw "not a field of this record";
    return static_cast<std::size_t>(found);
  }

  // The first required field (in declaration order) that is not in `seen`.
  constexpr const FieldSpec* first_missing(std::uint64_t seen) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields_[i].presence == Presence::required && !(seen & (std::uint64_t{1} << i))) {
        return &fields_[i];
      }
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t SLOTS = 128;
  static constexpr std::size_t WORDS = 4;  // names up to 32 bytes

  // The first eight bytes of a key (zero beyond a shorter key), little-endian.
  static constexpr std::uint64_t prefix(std::string_view key) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8 && i < key.size(); ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
    }
    return word;
  }

  static std::uint64_t load(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }

  static constexpr std::uint64_t low_bytes(std::size_t count) {
    return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  }

  // Whether the raw key, whose first word matched, is field i: its remaining words and then the
  // closing quote right after the name.
  bool same_rest(const char* raw, std::size_t i) const {
    const std::size_t length = fields_[i].name.size();
    for (std::size_t w = 1; 8 * w < length; ++w) {
      if ((load(raw + 8 * w) & low_bytes(length - 8 * w)) != words_[i][w]) return false;
    }
    return raw[length] == '"';
  }

  static constexpr std::size_t mix(std::uint64_t word) {
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ULL) >> 57);  // 7 bits: 128 slots
  }

  std::array<FieldSpec, N> fields_;
  std::array<std::array<std::uint64_t, WORDS>, N> words_{};
  std::array<std::int8_t, SLOTS> slots_{};
};

// Which fields of a record have been read; a second sighting is a duplicate.
template <std::size_t N>
class SeenFields {
 public:
  explicit SeenFields(const FieldTable<N>& table) : table_(table) {}

  Status insert(std::size_t index) {
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (bits_ & bit) return duplicate_field(table_[index].name);
    bits_ |= bit;
    return {};
  }

  Status check_required() const {
    if (const FieldSpec* missing = table_.first_missing(bits_)) return missing_field(missing->name);
    return {};
  }

 private:
  const FieldTable<N>& table_;
  std::uint64_t bits_ = 0;
};

// ---- walking objects and arrays ---------------------------------------------------------------

// The key of a field, unescaped only when it holds an escape.
Status key_of(od::field& field, std::string_view& key);

// Calls `on_field(key, value)` for each field of the object, stopping at the first error.
template <class OnField>
Status for_each_field(od::object& object, OnField&& on_field) {
  for (auto item : object) {
    od::field field;
    if (auto code = std::move(item).get(field)) return json_error(code);
    std::string_view key;
    ORVANE_TRY(key_of(field, key));
    ORVANE_TRY(on_field(key, field.value()));
  }
  return {};
}

// Calls `on_field(field)` for each field of the object, stopping at the first error.
template <class OnField>
Status for_each_raw_field(od::object& object, OnField&& on_field) {
  for (auto item : object) {
    od::field field;
    if (auto code = std::move(item).get(field)) return json_error(code);
    ORVANE_TRY(on_field(field));
  }
  return {};
}

// The index of a field's key in a record's table (-1 for an unknown key): matched on the raw
// bytes first, unescaped only when that fails.
template <std::size_t N>
Status field_index(od::field& field, const FieldTable<N>& table, int& index) {
  index = table.find_raw(field.key().raw());
  if (index >= 0) return {};
  std::string_view key;
  ORVANE_TRY(key_of(field, key));
  index = table.find(key);
  return {};
}

// Calls `on_element(index, value)` for each element of the array; `count` receives their number.
template <class OnElement>
Status for_each_element(od::array& array, std::size_t& count, OnElement&& on_element) {
  count = 0;
  for (auto item : array) {
    od::value element;
    // simdjson's get() is rvalue-qualified, hence the move.
    // NOLINTNEXTLINE(performance-move-const-arg)
    if (auto code = std::move(item).get(element)) return json_error(code);
    ORVANE_TRY(on_element(count, element));
    ++count;
  }
  return {};
}

// Consumes a value that no field claims, still checking that it is well-formed JSON.
Status skip(od::value& value);

// Whether the value is JSON null (an optional field without value).
Status is_null(od::value& value, bool& null);

// ---- typed readers ----------------------------------------------------------------------------

Status read(od::value& value, std::string& out);
Status read(od::value& value, bool& out);
Status read(od::value& value, double& out);
Status read(od::value& value, float& out);
Status read(od::value& value, std::int32_t& out);
Status read(od::value& value, std::int64_t& out);
Status read(od::value& value, std::uint32_t& out);
Status read(od::value& value, std::uint64_t& out);
Status read(od::value& value, std::vector<std::string>& out);
Status read(od::value& value, UtcTime& out);
Status read(od::value& value, LocalTime& out);  // the instant with the local offset in force then
Status read(od::value& value, AlertType& out);
Status read(od::value& value, QualityTier& out);
Status read(od::value& value, TradeRecommendation& out);
Status read(od::value& value, TradingSession& out);

// A string of exactly one character (one Unicode code point).
Status read_char(od::value& value, std::string& out);

// Optional fields: absent and null alike have no value.
template <class T>
Status read(od::value& value, std::optional<T>& out) {
  bool null = false;
  ORVANE_TRY(is_null(value, null));
  if (null) {
    out.reset();
    return {};
  }
  return read(value, out.emplace());
}

}  // namespace orvane::json

#pragma once

// Typed readers over simdjson On-Demand values, shared by the record decoders. Private to the
// model: only the decoder sources include it, so simdjson stays out of the public headers.

#include "model/alert_types.hpp"
#include "model/time.hpp"
#include "util/error.hpp"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::json {

namespace od = simdjson::ondemand;

// Returns the error of a failed step from the enclosing function. (The variable's name is unique
// per use, as these nest inside lambdas.)
#define ORVANE_TRY(expr) ORVANE_TRY_NAMED(expr, ORVANE_TRY_CONCAT(orvane_status_, __COUNTER__))
#define ORVANE_TRY_CONCAT(a, b) ORVANE_TRY_CONCAT2(a, b)
#define ORVANE_TRY_CONCAT2(a, b) a##b
// `name` is a declarator here, so it cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ORVANE_TRY_NAMED(expr, name) \
  do {                               \
    if (auto name = (expr); !name) { \
      return name.error();           \
    }                                \
  } while (false)
// NOLINTEND(bugprone-macro-parentheses)

// ---- error texts ------------------------------------------------------------------------------

Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
Error invalid_length(std::size_t length, std::string_view expecting);
Error unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
Error invalid_type(od::value& value, std::string_view expecting);
Error json_error(simdjson::error_code code);

// How a value is named in error texts: "map", "sequence", "string \"x\"", "integer `5`", ...
std::string describe(od::value& value);

// ---- walking objects and arrays ---------------------------------------------------------------

// The key of a field, unescaped only when it holds an escape.
Result<void> key_of(od::field& field, std::string_view& key);

// Calls `on_field(key, value)` for each field of the object, stopping at the first error.
template <class OnField>
Result<void> for_each_field(od::object& object, OnField&& on_field) {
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
Result<void> for_each_raw_field(od::object& object, OnField&& on_field) {
  for (auto item : object) {
    if (auto code = item.error()) return json_error(code);
    // Taken in place: a copy of the field stalls on the partial stores that just built it.
    auto&& field = std::move(item).value_unsafe();
    ORVANE_TRY(on_field(field));
  }
  return {};
}

// Calls `on_element(index, value)` for each element of the array; `count` receives their number.
template <class OnElement>
Result<void> for_each_element(od::array& array, std::size_t& count, OnElement&& on_element) {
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
Result<void> skip(od::value& value);

// Whether the value is JSON null (an optional field without value).
Result<void> is_null(od::value& value, bool& null);

// ---- typed readers ----------------------------------------------------------------------------
// Each reads over what `out` holds; strings and lists keep their storage.

Result<void> read(od::value& value, std::string& out);
Result<void> read(od::value& value, bool& out);
Result<void> read(od::value& value, double& out);
Result<void> read(od::value& value, float& out);
Result<void> read(od::value& value, std::int32_t& out);
Result<void> read(od::value& value, std::int64_t& out);
Result<void> read(od::value& value, std::uint32_t& out);
Result<void> read(od::value& value, std::uint64_t& out);
Result<void> read(od::value& value, std::vector<std::string>& out);
Result<void> read(od::value& value, UtcTime& out);
Result<void> read(od::value& value,
                  LocalTime& out);  // the instant with the local offset in force then
Result<void> read(od::value& value, AlertType& out);
Result<void> read(od::value& value, QualityTier& out);
Result<void> read(od::value& value, TradeRecommendation& out);
Result<void> read(od::value& value, TradingSession& out);

// A string of exactly one character (one Unicode code point).
Result<void> read_char(od::value& value, std::string& out);

// Optional fields: absent and null alike have no value. A value already there is read over, so a
// string keeps its storage.
template <class T>
Result<void> read(od::value& value, std::optional<T>& out) {
  // Only a token that begins with n can be null; most optional fields have a value, and skip the
  // check.
  if (*value.raw_json_token().data() == 'n') {
    bool null = false;
    ORVANE_TRY(is_null(value, null));
    if (null) {
      out.reset();
      return {};
    }
  }
  if (!out) out.emplace();
  return read(value, *out);
}

}  // namespace orvane::json

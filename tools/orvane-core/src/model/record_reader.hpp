#pragma once

// Decoding of records from their field tables: a JSON object keyed by field name (every field at
// most once, unknown keys skipped, required ones checked at the end) or, where the record allows
// it, a JSON array of its fields in declaration order.

#include "model/alert_row.hpp"
#include "model/evaluated_alert.hpp"
#include "model/field_table.hpp"
#include "model/json_reader.hpp"
#include "model/server_message.hpp"

namespace orvane::json {

// Specialised per record:
//   static constexpr FieldTable FIELDS;            its fields, e.g. field<&Record::x>("x", R)
//   static constexpr std::string_view NAME;        e.g. "struct NewsContext"
//   static constexpr std::string_view EXPECTING;   e.g. "struct NewsContext with 7 elements"
//   static constexpr bool ACCEPTS_ARRAY;
template <class Record>
struct RecordSpec;

// What a record does with a key its table does not have: skips the value.
struct SkipUnknownKey {
  Result<void> operator()(std::string_view /*key*/, od::field& field) const {
    return skip(field.value());
  }
};

// Keys are matched on their raw bytes first and unescaped only when that fails; a key the table
// does not have goes to `unknown(key, field)`. `out` may hold a record decoded before: what the
// object has is read over it (strings and lists keep their storage) and what it lacks is reset.
template <class Record, class UnknownKey = SkipUnknownKey>
Result<void> read_fields(od::object& object, Record& out, UnknownKey unknown = {}) {
  using Spec = RecordSpec<Record>;
  using Hint = KeyOrderHint<Spec::FIELDS.size()>;
  static Hint order;
  SeenFields seen(Spec::FIELDS);
  std::size_t previous = Hint::START;
  // Inlined into the field loop: a call's prologue and epilogue would cost more than the match.
  const auto read_one = [&](od::field & field) __attribute__((always_inline))->Result<void> {
    const char* const raw = field.key().raw();
    const std::size_t guess = order.after(previous);
    int index = guess < Spec::FIELDS.size() && Spec::FIELDS.matches_raw(raw, guess)
                    ? static_cast<int>(guess)
                    : Spec::FIELDS.find_raw(raw);
    if (index < 0) {
      std::string_view key;
      ORVANE_TRY(key_of(field, key));
      index = Spec::FIELDS.find(key);
      if (index < 0) return unknown(key, field);
    }
    if (static_cast<std::size_t>(index) != guess) {
      order.learn(previous, static_cast<std::size_t>(index));
    }
    previous = static_cast<std::size_t>(index);
    ORVANE_TRY(seen.insert(static_cast<std::size_t>(index)));
    return Spec::FIELDS[static_cast<std::size_t>(index)].read(out, field.value());
  };
  ORVANE_TRY(for_each_raw_field(object, read_one));
  ORVANE_TRY(seen.check_required());
  Spec::FIELDS.reset_unseen(out, seen.bits());
  return {};
}

template <class Record>
Result<void> read_elements(od::array& array, Record& out) {
  using Spec = RecordSpec<Record>;
  constexpr std::size_t size = Spec::FIELDS.size();
  std::size_t count = 0;
  ORVANE_TRY(
      for_each_element(array, count, [&](std::size_t index, od::value& value) -> Result<void> {
        if (index >= size) return invalid_length(index + 1, Spec::EXPECTING);
        return Spec::FIELDS[index].read(out, value);
      }));
  if (count < size) return invalid_length(count, Spec::EXPECTING);
  return {};
}

template <class Record>
Result<void> read_record(od::value& value, Record& out) {
  using Spec = RecordSpec<Record>;
  od::json_type type{};
  if (auto code = value.type().get(type)) return json_error(code);
  if (type == od::json_type::object) {
    od::object object;
    if (auto code = value.get_object().get(object)) return json_error(code);
    return read_fields(object, out);
  }
  if (Spec::ACCEPTS_ARRAY && type == od::json_type::array) {
    od::array array;
    if (auto code = value.get_array().get(array)) return json_error(code);
    return read_elements(array, out);
  }
  return invalid_type(value, Spec::NAME);
}

// The records of the feeds, each defined beside its field table.
Result<void> read_alert_row(od::value& value, AlertRow& out);
Result<void> read_news_context(od::value& value, NewsContext& out);
Result<void> read_status(od::value& value, StatusMessage& out);
Result<void> read_alert_details(od::value& value, AlertDetails& out);
Result<void> read_evaluated_alert(od::value& value, EvaluatedAlert& out);

}  // namespace orvane::json

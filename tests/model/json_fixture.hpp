#pragma once

#include "util/error.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::test {

// A JSON object as an ordered list of keys and raw JSON values, so that a test can state a record
// once and derive the variants it needs: a field removed, replaced, repeated or moved.
class JsonObject {
 public:
  using Field = std::pair<std::string, std::string>;

  JsonObject(std::initializer_list<Field> fields) : fields_(fields) {}

  JsonObject without(std::string_view key) const;
  // Replaces the value of `key`, or appends the field when it is absent.
  JsonObject with(std::string_view key, std::string raw) const;
  // Appends the field even when the key is there already.
  JsonObject plus(std::string key, std::string raw) const;
  // The same fields in reverse order.
  JsonObject reversed() const;

  const std::vector<Field>& fields() const { return fields_; }
  std::string text() const;
  // The values alone, in order, as a JSON array.
  std::string array_text() const;

 private:
  std::vector<Field> fields_;
};

// The text of tests/fixtures/model/<name>.
std::string read_fixture(std::string_view name);

// An error's message without the " at byte N" suffix that says where it happened.
std::string without_offset(const Error& error);

// A quoted JSON string.
std::string quoted(std::string_view text);

}  // namespace orvane::test

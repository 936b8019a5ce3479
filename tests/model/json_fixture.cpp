/*
 * Builds JSON text for the decode tests by copying a field list, editing the copy and joining the
 * raw values. Values are neither parsed nor escaped, so malformed records can be built too. It
 * also reads fixture files and trims error messages for comparison.
 */
#include "json_fixture.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace orvane::test {

JsonObject JsonObject::without(std::string_view key) const {
  JsonObject copy = *this;
  // Takes out each field with this key, repeats included.
  std::erase_if(copy.fields_, [&](const Field& f) { return f.first == key; });
  return copy;
}

JsonObject JsonObject::with(std::string_view key, std::string raw) const {
  JsonObject copy = *this;
  for (Field& f : copy.fields_) {
    if (f.first == key) {
      // Replaced in place, so the field keeps its position, which array_text depends on.
      f.second = std::move(raw);
      return copy;
    }
  }
  copy.fields_.emplace_back(std::string(key), std::move(raw));
  return copy;
}

JsonObject JsonObject::plus(std::string key, std::string raw) const {
  JsonObject copy = *this;
  copy.fields_.emplace_back(std::move(key), std::move(raw));
  return copy;
}

JsonObject JsonObject::reversed() const {
  JsonObject copy = *this;
  std::reverse(copy.fields_.begin(), copy.fields_.end());
  return copy;
}

std::string JsonObject::text() const {
  std::string out = "{";
  for (const Field& f : fields_) {
    // More than the opening brace means a field is already written; an empty object gives {}.
    if (out.size() > 1) out += ", ";
    out += quoted(f.first) + ": " + f.second;
  }
  return out + "}";
}

std::string JsonObject::array_text() const {
  std::string out = "[";
  for (const Field& f : fields_) {
    if (out.size() > 1) out += ", ";
    out += f.second;
  }
  return out + "]";
}

std::string read_fixture(std::string_view name) {
  const std::string path =
      std::string(ORVANE_SOURCE_DIR) + "/tests/fixtures/model/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open fixture " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string without_offset(const Error& error) {
  // Anchored at the end, so the same words earlier in a message stay; static, so the pattern is
  // compiled once.
  static const std::regex offset(" at byte [0-9]+$");
  return std::regex_replace(std::string(error.message()), offset, "");
}

// Adds quotes without escaping: the text must hold no quote, backslash or control character of its
// own.
std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace orvane::test

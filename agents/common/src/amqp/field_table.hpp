#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessaline_common::amqp {

// An AMQP field table that owns its keys and values. Only the two value types the library sends
// are modelled: long strings and signed 64-bit integers.
struct FieldTable {
  using Value = std::variant<std::string, std::int64_t>;
  struct Entry {
    std::string key;
    Value value;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;

  bool operator==(const FieldTable&) const = default;
};

}  // namespace tessaline_common::amqp

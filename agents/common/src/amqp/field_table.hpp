#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessaline_common::amqp {

// An AMQP timestamp: seconds since the Unix epoch.
struct Timestamp {
  std::uint64_t seconds = 0;
  bool operator==(const Timestamp&) const = default;
};

// An AMQP field table that owns its keys and values. Only the value types the library sends are
// modelled: long strings, signed 64-bit integers and timestamps.
struct FieldTable {
  using Value = std::variant<std::string, std::int64_t, Timestamp>;
  struct Entry {
    std::string key;
    Value value;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;

  bool operator==(const FieldTable&) const = default;
};

}  // namespace tessaline_common::amqp

#pragma once

#include <chrono>

namespace orvane {

// An instant in UTC, to the nanosecond (RFC 3339 fractions beyond nine digits are truncated).
using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// An instant together with the local zone's offset from UTC in force at that instant, taken from
// the operating system when the record was made (so that TZ is honoured).
struct LocalTime {
  UtcTime utc;
  std::chrono::seconds utc_offset{0};

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

}  // namespace orvane

#pragma once

#include <chrono>

namespace orvane {

// Nanoseconds counted in 128 bits. RFC 3339 writes years 0000 to 9999, and a 64-bit count of
// nanoseconds reaches only the years 1677 to 2262 (and the difference of two instants overflows
// even sooner); 128 bits hold every such instant and every difference exactly.
__extension__ using NanosecondCount = __int128;
using Nanoseconds = std::chrono::duration<NanosecondCount, std::nano>;

// An instant in UTC, to the nanosecond (RFC 3339 fractions beyond nine digits are truncated).
using UtcTime = std::chrono::sys_time<Nanoseconds>;

// An instant together with the local zone's offset from UTC in force at that instant, taken from
// the operating system when the record was made (so that TZ is honoured).
struct LocalTime {
  UtcTime utc;
  std::chrono::seconds utc_offset{0};

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

}  // namespace orvane

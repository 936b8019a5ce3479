#pragma once

#include "model/time.hpp"
#include "util/error.hpp"

#include <string>
#include <string_view>

namespace orvane {

// An RFC 3339 date-time: a date, the separator T (t or a space also do), a time with optional
// fractional seconds (beyond nine digits truncated), then Z (or z) or a numeric offset under 24
// hours. A bare date is refused. The result is the UTC instant.
Result<UtcTime> parse_rfc3339(std::string_view text);

// The instant in UTC with the offset written +00:00; a fraction only when it is not zero, with 3, 6
// or 9 digits, whichever is exact.
std::string format_rfc3339(UtcTime time);

// The instant with the local zone's offset in force at that instant, as the operating system knows
// it (so TZ is honoured once tzset has seen it).
LocalTime to_local_time(UtcTime time);

}  // namespace orvane

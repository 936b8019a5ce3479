#pragma once

// How far back a run looks when it starts: `--since 09:30` (that local time today, or the day
// before when it is still to come), `45m` or `2h` (that long before now), `today` (local
// midnight). Pure but for the local zone, which to_local_time reads from the operating system.

#include "model/time.hpp"
#include "util/error.hpp"

#include <chrono>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

struct SinceTimeOfDay {
  std::chrono::minutes of_day;
  friend bool operator==(const SinceTimeOfDay&, const SinceTimeOfDay&) = default;
};
struct SinceDuration {
  std::chrono::minutes before_now;
  friend bool operator==(const SinceDuration&, const SinceDuration&) = default;
};
struct SinceToday {
  friend bool operator==(const SinceToday&, const SinceToday&) = default;
};
using Since = std::variant<SinceTimeOfDay, SinceDuration, SinceToday>;

// "09:30", "9:30", "45m", "2h", "today". The error says what is expected.
Result<Since> parse_since(std::string_view text);

// The instant `since` stands for at `now`.
UtcTime resolve_since(const Since& since, UtcTime now);

// The local dates from the one of `from` to the one of `to`, in order (one when they are the
// same day; none when `from` is after `to`).
std::vector<std::chrono::year_month_day> local_days_between(UtcTime from, UtcTime to);

// The local date of an instant.
std::chrono::year_month_day local_date_of(UtcTime time);

}  // namespace orvane

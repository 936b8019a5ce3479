#pragma once

#include "generator/time_text.hpp"
#include "model/alert_types.hpp"

#include <chrono>
#include <string_view>

namespace orvane::sim {

// The JSON names of the sessions, in TradingSession order.
inline constexpr std::string_view SESSION_NAMES[] = {"premarket", "regular", "afterhours",
                                                     "unknown"};

constexpr std::string_view json_name(TradingSession session) {
  return SESSION_NAMES[static_cast<std::size_t>(session)];
}

// New York's offset from UTC at an instant: -4 h under daylight saving time (from the second
// Sunday of March, 02:00 local, to the first Sunday of November, 02:00 local), -5 h otherwise.
std::chrono::hours new_york_offset(Instant instant);

// The US equity session an alert at this instant belongs to, by the New York clock: premarket
// from 04:00, regular from 09:30, afterhours from 16:00 to 20:00, unknown overnight. Weekends and
// holidays are not told apart: the simulator's market opens every day.
TradingSession trading_session_at(Instant instant);

}  // namespace orvane::sim

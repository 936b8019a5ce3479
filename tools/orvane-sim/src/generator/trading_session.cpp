/*
 * Places an instant in a trading session by shifting it to New York time and comparing the time
 * since local midnight with the session limits.
 */
#include "generator/trading_session.hpp"

namespace orvane::sim {
namespace {

using namespace std::chrono;

// 02:00 local is 07:00 UTC in March (still on standard time) and 06:00 UTC in November (still on
// daylight time).
sys_seconds daylight_start(year y) {
  return sys_days{y / March / Sunday[2]} + hours(7);
}

sys_seconds daylight_end(year y) {
  return sys_days{y / November / Sunday[1]} + hours(6);
}

}  // namespace

hours new_york_offset(Instant instant) {
  // The UTC year is enough, since both clock changes fall months away from New Year.
  const year y = year_month_day{floor<days>(instant)}.year();
  const bool daylight = instant >= daylight_start(y) && instant < daylight_end(y);
  return hours(daylight ? -4 : -5);
}

TradingSession trading_session_at(Instant instant) {
  const auto local = instant + new_york_offset(instant);
  // For example, 14:30 UTC in February is 09:30 local, which is no longer below 9h + 30min and so
  // counts as regular.
  const auto minute_of_day = floor<minutes>(local - floor<days>(local));
  if (minute_of_day < 4h) return TradingSession::unknown;
  if (minute_of_day < 9h + 30min) return TradingSession::premarket;
  if (minute_of_day < 16h) return TradingSession::regular;
  if (minute_of_day < 20h) return TradingSession::afterhours;
  return TradingSession::unknown;
}

}  // namespace orvane::sim

/*
 * Turns a typed look-back start into an instant in two steps: parsing checks the text and keeps
 * its meaning as a variant, and resolving applies that to a given now and its local offset. Two
 * date helpers tell which local days a span of instants touches. The current time is always passed
 * in.
 */
#include "journal/since.hpp"

#include "model/rfc3339.hpp"

#include <fmt/format.h>

#include <charconv>
#include <optional>

namespace orvane {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::minutes;

// Longer than this is no start of a trading day to look back to.
constexpr minutes LONGEST_LOOK_BACK = days(31);

std::optional<unsigned> digits(std::string_view text) {
  // Five digits at most keep the value to 99999, so turning hours into minutes later cannot
  // overflow. Signs, spaces and trailing characters are refused too.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Error refused(std::string_view text) {
  return Error::msg(fmt::format(
      "invalid value '{}': expected a local time of day (09:30), a duration (45m, 2h) or today",
      text));
}

}  // namespace

Result<Since> parse_since(std::string_view text) {
  if (text == "today") return Since{SinceToday{}};
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const auto hour = digits(text.substr(0, colon));
    const std::string_view minute_text = text.substr(colon + 1);
    const auto minute = minute_text.size() == 2 ? digits(minute_text) : std::nullopt;
    // The hour may have one or two digits, the minute exactly two: 9:30 passes, 9:5 and 009:30 do
    // not.
    if (!hour || !minute || *hour > 23 || *minute > 59 || colon > 2) return refused(text);
    return Since{SinceTimeOfDay{hours(*hour) + minutes(*minute)}};
  }
  if (text.size() >= 2 && (text.back() == 'm' || text.back() == 'h')) {
    const auto count = digits(text.substr(0, text.size() - 1));
    if (!count) return refused(text);
    const minutes span = text.back() == 'h' ? minutes(hours(*count)) : minutes(*count);
    // The limit is inclusive: 744h is exactly 31 days and passes, 745h is refused.
    if (span > LONGEST_LOOK_BACK) {
      return Error::msg(fmt::format("invalid value '{}': look back at most 31 days", text));
    }
    return Since{SinceDuration{span}};
  }
  return refused(text);
}

UtcTime resolve_since(const Since& since, UtcTime now) {
  if (const auto* duration = std::get_if<SinceDuration>(&since)) return now - duration->before_now;
  const LocalTime local = to_local_time(now);
  const auto local_now = local.utc + local.utc_offset;
  const auto midnight = floor<days>(local_now);
  if (std::holds_alternative<SinceToday>(since)) return midnight - local.utc_offset;
  auto start = midnight + std::get<SinceTimeOfDay>(since).of_day;
  // With an offset of +1h and now at 08:00 UTC, local time is 09:00, so 09:30 becomes yesterday's,
  // 08:30 UTC. A start equal to now stays today's.
  if (start > local_now) start -= days(1);  // a time still to come today means yesterday's
  return start - local.utc_offset;
}

std::chrono::year_month_day local_date_of(UtcTime time) {
  const LocalTime local = to_local_time(time);
  return std::chrono::year_month_day{floor<days>(local.utc + local.utc_offset)};
}

std::vector<std::chrono::year_month_day> local_days_between(UtcTime from, UtcTime to) {
  std::vector<std::chrono::year_month_day> dates;
  const std::chrono::sys_days first{local_date_of(from)};
  const std::chrono::sys_days last{local_date_of(to)};
  // Both end dates are included; the list is empty when `from` falls on a later date than `to`.
  for (auto day = first; day <= last; day += days(1)) dates.emplace_back(day);
  return dates;
}

}  // namespace orvane

#include "model/rfc3339.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace orvane {
namespace {

using std::chrono::seconds;

constexpr std::int64_t HOUR = 3600;

std::int64_t offset_at(std::int64_t utc_seconds) {
  const auto secs = static_cast<std::time_t>(utc_seconds);
  std::tm local{};
  if (localtime_r(&secs, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// The zone the C library converts in, as tzset last left it: its names, its standard offset and
// whether it has summer time. localtime_r reads TZ only through tzset, so these change exactly
// when the zone localtime_r uses can have changed; reading them is a few loads, where getenv
// walks the whole environment on every time stamp.
struct ZoneKey {
  std::string standard;
  std::string summer;
  long offset = 0;
  int daylight = 0;

  bool is_current() const {
    return ::timezone == offset && ::daylight == daylight && standard == ::tzname[0] &&
           summer == ::tzname[1];
  }
  static ZoneKey current() { return {::tzname[0], ::tzname[1], ::timezone, ::daylight}; }
};

// The offset of the last hour asked for. Alerts come in time order, so nearly every time stamp
// falls in the same hour as the one before it, and asking the C library (a lock and a search of
// the zone's transitions) once an hour is enough. An hour is cached only when the offset is the
// same at both its ends, so a change of offset inside it is still found; the zone is part of the
// key, so a new TZ (taken in by tzset) is too.
struct HourCache {
  std::int64_t hour = -1;
  bool valid = false;
  std::int64_t offset = 0;
  ZoneKey zone;  // the zone when the hour was cached

  std::int64_t lookup(std::int64_t utc_seconds) {
    const std::int64_t start = utc_seconds - ((utc_seconds % HOUR) + HOUR) % HOUR;
    if (valid && start == hour && zone.is_current()) return offset;
    const std::int64_t first = offset_at(start);
    if (offset_at(start + HOUR - 1) != first) {
      valid = false;
      return offset_at(utc_seconds);
    }
    hour = start;
    offset = first;
    zone = ZoneKey::current();  // as the conversions above left it
    valid = true;
    return offset;
  }
};

}  // namespace

LocalTime to_local_time(UtcTime time) {
  thread_local HourCache cache;
  const auto utc_seconds =
      static_cast<std::int64_t>(std::chrono::floor<seconds>(time).time_since_epoch().count());
  return LocalTime{time, seconds{cache.lookup(utc_seconds)}};
}

}  // namespace orvane

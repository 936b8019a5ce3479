// How far back a run looks: the forms --since takes, those it refuses, and the instant each
// stands for in the local zone.
#include "journal/since.hpp"
#include "model/rfc3339.hpp"
#include "scoped_time_zone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono_literals;

UtcTime at(const char* text) {
  return parse_rfc3339(text).value();
}

TEST(Since, ReadsTimesOfDayDurationsAndToday) {
  EXPECT_EQ(parse_since("09:30").value(), Since{SinceTimeOfDay{9h + 30min}});
  EXPECT_EQ(parse_since("9:05").value(), Since{SinceTimeOfDay{9h + 5min}});
  EXPECT_EQ(parse_since("00:00").value(), Since{SinceTimeOfDay{0min}});
  EXPECT_EQ(parse_since("45m").value(), Since{SinceDuration{45min}});
  EXPECT_EQ(parse_since("2h").value(), Since{SinceDuration{120min}});
  EXPECT_EQ(parse_since("today").value(), Since{SinceToday{}});
  for (const char* bad :
       {"", "24:00", "9:5", "09:60", "-1h", "2d", "h", "1.5h", "today ", "9", "123:00", "745h"}) {
    auto parsed = parse_since(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(std::string(parsed.error().message()).find(std::string("'") + bad + "'"),
              std::string::npos)
        << parsed.error().message();
  }
}

TEST(Since, StandsForAnInstantInTheLocalZone) {
  const test::ScopedTimeZone zone("XXX-1");        // one hour east of UTC
  const UtcTime now = at("2026-02-27T13:00:00Z");  // 14:00 local
  EXPECT_EQ(resolve_since(Since{SinceTimeOfDay{9h + 30min}}, now), at("2026-02-27T08:30:00Z"));
  // A time still to come today is yesterday's.
  EXPECT_EQ(resolve_since(Since{SinceTimeOfDay{15h}}, now), at("2026-02-26T14:00:00Z"));
  EXPECT_EQ(resolve_since(Since{SinceDuration{45min}}, now), at("2026-02-27T12:15:00Z"));
  EXPECT_EQ(resolve_since(Since{SinceToday{}}, now), at("2026-02-26T23:00:00Z"));
  // Local midnight is 23:00 UTC.
  EXPECT_EQ(local_days_between(at("2026-02-26T23:00:00Z"), now).size(), 1U);
  EXPECT_EQ(local_days_between(at("2026-02-26T22:59:00Z"), now).size(), 2U);
  EXPECT_TRUE(local_days_between(now, at("2026-02-26T00:00:00Z")).empty());
}

}  // namespace
}  // namespace orvane

#include "model/rfc3339.hpp"

#include "scoped_time_zone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

UtcTime utc(year_month_day date, nanoseconds time_of_day) {
  return UtcTime{sys_days{date}} + time_of_day;
}

struct ParseCase {
  const char* text;
  UtcTime expected;
};

TEST(Rfc3339Parse, AcceptsTheFormsOfTheStandardAndConvertsToUtc) {
  const year_month_day day = 2026y / February / 27;
  const ParseCase cases[] = {
      {"2026-02-27T14:22:44Z", utc(day, 14h + 22min + 44s)},
      {"2026-02-27t14:22:44z", utc(day, 14h + 22min + 44s)},
      {"2026-02-27 14:22:44Z", utc(day, 14h + 22min + 44s)},
      // East of UTC: the same wall time is an hour earlier in UTC; the fraction is kept.
      {"2026-02-27T14:22:44.5+01:00", utc(day, 13h + 22min + 44s + 500ms)},
      {"2026-02-27T14:22:44-05:30", utc(day, 19h + 52min + 44s)},
      {"2026-02-27T23:30:00-01:00", utc(2026y / February / 28, 30min)},
      {"2026-02-27T00:10:00+23:59", utc(2026y / February / 26, 11min)},
      {"2026-02-27T14:22:44.123456789Z", utc(day, 14h + 22min + 44s + 123456789ns)},
      // Digits beyond the nanosecond are cut, not rounded.
      {"2026-02-27T14:22:44.1234567899Z", utc(day, 14h + 22min + 44s + 123456789ns)},
      {"2024-02-29T00:00:00Z", utc(2024y / February / 29, 0s)},
      {"1969-12-31T23:59:59.25Z", utc(1969y / December / 31, 23h + 59min + 59s + 250ms)},
      // Every year RFC 3339 can write, far beyond a 64-bit count of nanoseconds.
      {"0000-01-01T00:00:00Z", utc(0y / January / 1, 0s)},
      {"0001-01-01T00:00:00.000000001Z", utc(1y / January / 1, 1ns)},
      {"1705-02-27T14:22:44.125Z", utc(1705y / February / 27, 14h + 22min + 44s + 125ms)},
      {"9999-12-31T23:59:59.999999999Z", utc(9999y / December / 31, 24h - 1ns)},
      // An offset may carry the instant out of the years of the text.
      {"0000-01-01T00:30:00+01:00", utc(-1y / December / 31, 23h + 30min)},
      {"9999-12-31T23:30:00-01:00", utc(10000y / January / 1, 30min)},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(Rfc3339Parse, RefusesWhatIsNotAFullDateTime) {
  const char* const cases[] = {
      "2026-03-02",                 // a bare date
      "2026-03-02T",                // no time
      "2026-02-27T14:22:44",        // no zone
      "2026-02-27T14:22Z",          // no seconds
      "2026-02-27T14:22:44.Z",      // a point without digits
      "2026-02-27T14:22:44+24:00",  // offset of a whole day
      "2026-02-27T14:22:44+01:60",  // minutes out of range
      "2026-02-27T14:22:44+0100",   // offset without the colon
      "2026-02-27T14:22:44Z ",      // trailing text
      "2026-02-30T00:00:00Z",       // no such day
      "2025-02-29T00:00:00Z",       // not a leap year
      "2026-13-01T00:00:00Z",       // no such month
      "2026-02-27T24:00:00Z",       // hour out of range
      "2026-02-27X14:22:44Z",       // wrong separator
      "26-02-27T14:22:44Z",         // short year
      "-001-01-01T00:00:00Z",       // a sign is not a digit
      "",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_rfc3339(text);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().message().find("invalid RFC 3339 date-time"), std::string::npos);
  }
}

TEST(Rfc3339Format, WritesUtcWithTheShortestExactFraction) {
  const year_month_day day = 2026y / February / 27;
  const struct {
    UtcTime time;
    const char* expected;
  } cases[] = {
      {utc(day, 13h + 22min + 44s), "2026-02-27T13:22:44+00:00"},
      {utc(day, 13h + 22min + 44s + 500ms), "2026-02-27T13:22:44.500+00:00"},
      {utc(day, 13h + 22min + 44s + 123456us), "2026-02-27T13:22:44.123456+00:00"},
      {utc(day, 13h + 22min + 44s + 1ns), "2026-02-27T13:22:44.000000001+00:00"},
      {utc(1969y / December / 31, 23h + 59min + 59s + 250ms), "1969-12-31T23:59:59.250+00:00"},
      {utc(0y / January / 1, 1ns), "0000-01-01T00:00:00.000000001+00:00"},
      {utc(9999y / December / 31, 24h - 1ns), "9999-12-31T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(c.time), c.expected);
    auto back = parse_rfc3339(format_rfc3339(c.time));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.time);
  }
}

TEST(Rfc3339Format, WritesTheYearsBeyondTheFourDigitsInExpandedForm) {
  EXPECT_EQ(format_rfc3339(utc(-1y / December / 31, 23h + 30min)), "-0001-12-31T23:30:00+00:00");
  EXPECT_EQ(format_rfc3339(utc(10000y / January / 1, 30min)), "+10000-01-01T00:30:00+00:00");
}

TEST(UtcTimeArithmetic, TheWidestDifferenceIsExact) {
  auto first = parse_rfc3339("0000-01-01T00:00:00Z");
  auto last = parse_rfc3339("9999-12-31T23:59:59.999999999Z");
  ASSERT_TRUE(first && last);
  // 3,652,425 days of 86,400 seconds, less one nanosecond: about 3.2e20 nanoseconds.
  const auto span = *last - *first;
  EXPECT_EQ(duration_cast<seconds>(span).count(), 3'652'425LL * 86'400 - 1);
  EXPECT_EQ(duration_cast<seconds>(*first - *last).count(), -(3'652'425LL * 86'400 - 1));
  EXPECT_EQ(static_cast<std::int64_t>((span % seconds(1)).count()), 999'999'999);
}

TEST(LocalTimeOffset, IsTheOffsetInForceAtThatInstant) {
  // Central European rules written out, so no zone database is needed.
  test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const UtcTime winter = utc(2026y / February / 27, 14h + 22min + 44s);
  const UtcTime summer = utc(2026y / July / 1, 12h);
  EXPECT_EQ(to_local_time(winter), (LocalTime{winter, 3600s}));
  EXPECT_EQ(to_local_time(summer), (LocalTime{summer, 7200s}));
  // Either side of the spring change (01:00 UTC on 29 March 2026).
  const UtcTime before = utc(2026y / March / 29, 59min + 59s);
  EXPECT_EQ(to_local_time(before).utc_offset, 3600s);
  EXPECT_EQ(to_local_time(before + 1s).utc_offset, 7200s);
}

TEST(LocalTimeOffset, FollowsTzWestOfUtc) {
  test::ScopedTimeZone zone("EST5");
  const UtcTime t = utc(2026y / February / 27, 14h);
  EXPECT_EQ(to_local_time(t).utc_offset, -5h);
}

TEST(LocalTimeOffset, ChangesInsideAnHourAndBetweenZonesAreSeen) {
  const UtcTime t = utc(2026y / March / 29, 1h + 10min);
  {
    // Summer time from 02:30 local standard time, that is 01:30 UTC: mid-hour.
    test::ScopedTimeZone zone("AAA-1BBB,M3.5.0/2:30,M10.5.0/3");
    EXPECT_EQ(to_local_time(t).utc_offset, 1h);
    EXPECT_EQ(to_local_time(t + 19min + 59s).utc_offset, 1h);
    EXPECT_EQ(to_local_time(t + 20min).utc_offset, 2h);
    EXPECT_EQ(to_local_time(t + 5min).utc_offset, 1h);
  }
  // The same hour again under other zones.
  {
    test::ScopedTimeZone zone("EST5");
    EXPECT_EQ(to_local_time(t).utc_offset, -5h);
  }
  {
    test::ScopedTimeZone zone("XXX-1");
    EXPECT_EQ(to_local_time(t).utc_offset, 1h);
  }
  {
    test::ScopedTimeZone zone("XXX-1:30");
    EXPECT_EQ(to_local_time(t).utc_offset, 90min);
  }
}

TEST(LocalTimeOffset, CoversEveryRfc3339Year) {
  test::ScopedTimeZone zone("EST5");
  EXPECT_EQ(to_local_time(utc(0y / January / 1, 0s)).utc_offset, -5h);
  EXPECT_EQ(to_local_time(utc(9999y / December / 31, 23h)).utc_offset, -5h);
}

}  // namespace
}  // namespace orvane

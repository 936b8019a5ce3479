/*
 * Converts between RFC 3339 text and UTC instants counted in 128-bit nanoseconds. Parsing goes
 * from left to right and checks the length before each group of fixed offsets is read; it then
 * range-checks date and clock and subtracts the zone offset. Formatting splits the instant into a
 * day and a time of day and always writes +00:00, so the offset of a parsed text is folded into
 * the instant and not kept.
 */
#include "model/rfc3339.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace orvane {
namespace {

using std::chrono::seconds;

// Two decimal digits at text[at], or -1. The caller has checked the length.
int two_digits(std::string_view text, std::size_t at) {
  // Unsigned subtraction wraps to a huge number for bytes below '0', so the one test against 9
  // rejects characters on both sides of the digits.
  const unsigned high = static_cast<unsigned char>(text[at]) - unsigned{'0'};
  const unsigned low = static_cast<unsigned char>(text[at + 1]) - unsigned{'0'};
  if (high > 9 || low > 9) return -1;
  return static_cast<int>(high * 10 + low);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Error invalid(std::string_view text, std::string_view reason) {
  return Error::msg(fmt::format("invalid RFC 3339 date-time \"{}\": {}", text, reason));
}

}  // namespace

// The layout is fixed up to the seconds ("YYYY-MM-DDTHH:MM:SS", 19 bytes), so fields are read at
// their offsets; then come an optional fraction and the zone.
Result<UtcTime> parse_rfc3339(std::string_view text) {
  if (text.size() < 10) return invalid(text, "expected a date YYYY-MM-DD");
  const int century = two_digits(text, 0);
  const int year_in_century = two_digits(text, 2);
  const int month = two_digits(text, 5);
  const int day = two_digits(text, 8);
  if (century < 0 || year_in_century < 0 || text[4] != '-' || month < 0 || text[7] != '-' ||
      day < 0) {
    return invalid(text, "expected a date YYYY-MM-DD");
  }
  if (text.size() == 10) return invalid(text, "a date without a time");
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') {
    return invalid(text, "expected T between date and time");
  }
  if (text.size() < 19) return invalid(text, "expected a time HH:MM:SS");
  const int hour = two_digits(text, 11);
  const int minute = two_digits(text, 14);
  const int second = two_digits(text, 17);
  if (hour < 0 || text[13] != ':' || minute < 0 || text[16] != ':' || second < 0) {
    return invalid(text, "expected a time HH:MM:SS");
  }

  std::size_t pos = 19;
  std::int64_t fraction_ns = 0;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t first = ++pos;
    while (pos < text.size() && is_digit(text[pos])) {
      // Digits past the ninth are still consumed, so that the zone is found after them, but they
      // do not change the value.
      if (pos - first < 9) fraction_ns = fraction_ns * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == first) return invalid(text, "expected digits after the decimal point");
    // Scales a short fraction to nanoseconds: ".25" gives 25, then seven more tens make
    // 250,000,000.
    for (std::size_t digits = pos - first; digits < 9; ++digits) fraction_ns *= 10;
  }

  if (pos == text.size()) return invalid(text, "missing the zone offset");
  int offset_seconds = 0;
  const char zone = text[pos];
  if (zone == 'Z' || zone == 'z') {
    ++pos;
  } else if (zone == '+' || zone == '-') {
    // The sign, two digits, a colon and two digits take six bytes; checking that first keeps the
    // reads up to pos + 5 inside the text.
    if (text.size() - pos < 6) return invalid(text, "expected a zone offset +HH:MM");
    const int offset_hours = two_digits(text, pos + 1);
    const int offset_minutes = two_digits(text, pos + 4);
    if (offset_hours < 0 || text[pos + 3] != ':' || offset_minutes < 0) {
      return invalid(text, "expected a zone offset +HH:MM");
    }
    if (offset_hours > 23 || offset_minutes > 59) return invalid(text, "zone offset out of range");
    offset_seconds = (offset_hours * 60 + offset_minutes) * 60;
    if (zone == '-') offset_seconds = -offset_seconds;
    pos += 6;
  } else {
    return invalid(text, "expected Z or a zone offset");
  }
  if (pos != text.size()) return invalid(text, "trailing characters");

  const std::chrono::year_month_day date{std::chrono::year{century * 100 + year_in_century},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Catches what the digit checks let through, such as month 13 or 30 February, before the date is
  // turned into a day count.
  if (!date.ok()) return invalid(text, "no such date");
  // 60 is a leap second; it is counted as the first second of the next minute.
  if (hour > 23 || minute > 59 || second > 60) return invalid(text, "time out of range");

  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  // Local time is UTC plus the offset, so the offset is taken away: 1970-01-01T05:30:00+05:30
  // gives 19800 - 19800 = 0.
  const std::int64_t total_seconds = days * 86400 + std::int64_t{hour} * 3600 +
                                     std::int64_t{minute} * 60 + second - offset_seconds;
  return UtcTime{Nanoseconds{seconds{total_seconds}} + Nanoseconds{fraction_ns}};
}

std::string format_rfc3339(UtcTime time) {
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: one
  // nanosecond before the epoch is 1969-12-31 at 23:59:59.999999999.
  const auto day_start = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day_start};
  const std::chrono::hh_mm_ss<Nanoseconds> clock{time - day_start};
  // A year outside 0000 to 9999 (an offset can carry an instant just past either end) takes the
  // expanded form of ISO 8601: a sign and at least four digits.
  const int year = static_cast<int>(date.year());
  // The width of five includes the sign, so year -1 becomes -0001 and 10000 becomes +10000.
  std::string out =
      year >= 0 && year <= 9999 ? fmt::format("{:04}", year) : fmt::format("{:+05}", year);
  fmt::format_to(std::back_inserter(out), "-{:02}-{:02}T{:02}:{:02}:{:02}",
                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const auto ns = static_cast<std::int64_t>(clock.subseconds().count());
  if (ns != 0) {
    // Tries the shortest exact form first: 500,000,000 ns prints as .500, 1,000 ns as .000001 and
    // 1,500 ns as .000001500.
    if (ns % 1'000'000 == 0) {
      fmt::format_to(std::back_inserter(out), ".{:03}", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
      fmt::format_to(std::back_inserter(out), ".{:06}", ns / 1'000);
    } else {
      fmt::format_to(std::back_inserter(out), ".{:09}", ns);
    }
  }
  out += "+00:00";
  return out;
}

}  // namespace orvane

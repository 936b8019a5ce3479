#include "model/rfc3339.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace orvane {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }

  bool digits(int count, int& out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_end() || !is_digit(text_[pos_])) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    out = value;
    return true;
  }

  bool literal(char c) {
    if (peek() != c || at_end()) return false;
    ++pos_;
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

Error invalid(std::string_view text, std::string_view reason) {
  return Error::msg(fmt::format("invalid RFC 3339 date-time \"{}\": {}", text, reason));
}

// Whole seconds that still fit in UtcTime's 64-bit nanosecond count.
constexpr std::int64_t MAX_SECONDS = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;

}  // namespace

Result<UtcTime> parse_rfc3339(std::string_view text) {
  Cursor in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') ||
      !in.digits(2, day)) {
    return invalid(text, "expected a date YYYY-MM-DD");
  }
  if (in.at_end()) return invalid(text, "a date without a time");
  const char separator = in.peek();
  if (separator != 'T' && separator != 't' && separator != ' ') {
    return invalid(text, "expected T between date and time");
  }
  in.advance();
  if (!in.digits(2, hour) || !in.literal(':') || !in.digits(2, minute) || !in.literal(':') ||
      !in.digits(2, second)) {
    return invalid(text, "expected a time HH:MM:SS");
  }

  std::int64_t fraction_ns = 0;
  if (in.peek() == '.' && !in.at_end()) {
    in.advance();
    int count = 0;
    while (!in.at_end() && Cursor::is_digit(in.peek())) {
      if (count < 9) fraction_ns = fraction_ns * 10 + (in.peek() - '0');
      ++count;
      in.advance();
    }
    if (count == 0) return invalid(text, "expected digits after the decimal point");
    for (int i = count; i < 9; ++i) fraction_ns *= 10;
  }

  int offset_seconds = 0;
  const char zone = in.peek();
  if (in.at_end()) return invalid(text, "missing the zone offset");
  if (zone == 'Z' || zone == 'z') {
    in.advance();
  } else if (zone == '+' || zone == '-') {
    in.advance();
    int offset_hours = 0, offset_minutes = 0;
    if (!in.digits(2, offset_hours) || !in.literal(':') || !in.digits(2, offset_minutes)) {
      return invalid(text, "expected a zone offset +HH:MM");
    }
    if (offset_hours > 23 || offset_minutes > 59) return invalid(text, "zone offset out of range");
    offset_seconds = (offset_hours * 60 + offset_minutes) * 60;
    if (zone == '-') offset_seconds = -offset_seconds;
  } else {
    return invalid(text, "expected Z or a zone offset");
  }
  if (!in.at_end()) return invalid(text, "trailing characters");

  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return invalid(text, "no such date");
  // 60 is a leap second; it is counted as the first second of the next minute.
  if (hour > 23 || minute > 59 || second > 60) return invalid(text, "time out of range");

  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  const std::int64_t total_seconds =
      days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  if (total_seconds > MAX_SECONDS || total_seconds < -MAX_SECONDS) {
    return invalid(text, "out of the representable range");
  }
  return UtcTime{seconds{total_seconds} + nanoseconds{fraction_ns}};
}

std::string format_rfc3339(UtcTime time) {
  const auto day_start = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day_start};
  const std::chrono::hh_mm_ss<nanoseconds> clock{time - day_start};
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const std::int64_t ns = clock.subseconds().count();
  if (ns != 0) {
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

LocalTime to_local_time(UtcTime time) {
  const std::time_t secs =
      static_cast<std::time_t>(std::chrono::floor<seconds>(time).time_since_epoch().count());
  std::tm local{};
  if (localtime_r(&secs, &local) == nullptr) return LocalTime{time, seconds{0}};
  return LocalTime{time, seconds{local.tm_gmtoff}};
}

}  // namespace orvane

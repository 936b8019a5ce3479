#include "display/display_rows.hpp"

#include "display/text.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace orvane::display {
namespace {

constexpr std::string_view BAR = "\u2502";   // │
constexpr std::string_view RULE = "\u2500";  // ─
constexpr std::string_view REVERSE = "\x1b[7m";
constexpr std::string_view REVERSE_OFF = "\x1b[27m";

constexpr std::size_t INNER_WIDTH = 100;  // columns between the two frame bars
constexpr std::size_t TOP_RULE = 91;

// Texts longer than these (in code points) are cut to the kept length plus "...".
constexpr std::size_t COMPANY_LONGEST = 30, COMPANY_KEEP = 27;
constexpr std::size_t CLASSIFICATION_LONGEST = 35, CLASSIFICATION_KEEP = 32;
constexpr std::size_t COMPANY_TEXT_LONGEST = 85, COMPANY_TEXT_KEEP = 82;
constexpr std::size_t HEADLINE_LONGEST = 82, HEADLINE_KEEP = 79;
constexpr std::size_t NEWS_WIDTH = 12, NEWS_SHORT_BYTES = 13, NEWS_KEEP = 9;

constexpr float SENTIMENT_POSITIVE = 0.7F, SENTIMENT_NEGATIVE = -0.7F;

void append_two_digits(std::string& out, std::int64_t value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// "{prefix}{value:.{precision}f}{suffix}" right-aligned to `width` (see fixed_text).
void append_fixed_right(std::string& out, std::size_t width, std::string_view prefix, double value,
                        int precision, std::string_view suffix, bool plus = false) {
  FixedDigits digits;
  const std::string_view number = fixed_text(digits, value, precision, plus);
  const std::size_t length = prefix.size() + number.size() + suffix.size();
  if (length < width) out.append(width - length, ' ');
  out += prefix;
  out += number;
  out += suffix;
}

// "─" repeated `count` times; the rules of the borders never exceed 100.
void append_rule(std::string& out, std::size_t count) {
  static const std::string rules = [] {
    std::string all;
    text::append_repeated(all, RULE, INNER_WIDTH);
    return all;
  }();
  out.append(rules, 0, std::min(count, INNER_WIDTH) * RULE.size());
}

void open_frame(std::string& out) {
  out += LINE_START;
  out += CYAN;
  out += BAR;
  out += RESET;
  out += ' ';
}

void close_frame(std::string& out) {
  out += CYAN;
  out += BAR;
  out += RESET;
  out += '\n';
}

// "{:>6}({:>5}x)" of the volume text and the ratio, then right-aligned to 14 columns.
void append_volume(std::string& out, const DrawnRow& row, std::string& scratch) {
  scratch.clear();
  text::append_right(scratch, row.volume_display(), 6);
  scratch += '(';
  if (row.volume_ratio() >= RATIO_CAP) {
    text::append_right(scratch, ">999", 5);
  } else {
    append_fixed_right(scratch, 5, {}, row.volume_ratio(), 1, {});
  }
  scratch += "x)";
  text::append_right(out, scratch, 14);
}

// Keywords joined with ","; the length test counts the bytes as sent, the cut counts code points.
void append_news_keywords(std::string& out, const DrawnRow& row, std::string& scratch) {
  if (!row.has_breaking_news() || row.keywords_bytes_sent() == 0) {
    out.append(NEWS_WIDTH, ' ');
    return;
  }
  if (row.keywords_bytes_sent() < NEWS_SHORT_BYTES) {
    text::append_left(out, row.keywords(), NEWS_WIDTH);
    return;
  }
  scratch = text::first_code_points(row.keywords(), NEWS_KEEP);
  scratch += "...";
  text::append_left(out, scratch, NEWS_WIDTH);
}

void append_news_text(std::string& out, const DrawnRow& row) {
  out += sentiment_colour(row.news_sentiment());
  out += ">> ";
  text::append_fitted(out, row.news_headline().value_or("Breaking news available"),
                      HEADLINE_LONGEST, HEADLINE_KEEP);
  out += RESET;
}

// "company | classification | source", each part defaulting to "--".
void build_company_text(std::string& scratch, const DrawnRow& row) {
  scratch.clear();
  text::append_shortened(scratch, row.company_name().value_or("--"), COMPANY_LONGEST, COMPANY_KEEP);
  scratch += " | ";
  const std::optional<std::string_view> sector = row.sector();
  const std::optional<std::string_view> industry = row.industry();
  if (sector && industry) {
    const std::size_t start = scratch.size();
    scratch += *sector;
    scratch += '/';
    scratch += *industry;
    text::shorten_tail(scratch, start, CLASSIFICATION_LONGEST, CLASSIFICATION_KEEP);
  } else {
    scratch += sector.value_or(industry.value_or("--"));
  }
  scratch += " | ";
  scratch += row.data_source().value_or("--");
}

}  // namespace

std::string_view sentiment_colour(const std::optional<float>& sentiment) {
  if (sentiment && *sentiment >= SENTIMENT_POSITIVE) return GREEN;
  if (sentiment && *sentiment <= SENTIMENT_NEGATIVE) return RED;
  return YELLOW;
}

void append_clock_time(std::string& out, const LocalTime& time) {
  using std::chrono::floor;
  using std::chrono::seconds;
  constexpr std::int64_t DAY = 86400;
  const std::int64_t local =
      (floor<seconds>(time.utc).time_since_epoch() + time.utc_offset).count();
  const std::int64_t of_day = ((local % DAY) + DAY) % DAY;
  append_two_digits(out, of_day / 3600);
  out += ':';
  append_two_digits(out, of_day / 60 % 60);
  out += ':';
  append_two_digits(out, of_day % 60);
}

void append_month_day(std::string& out, UtcTime time) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
  append_two_digits(out, static_cast<unsigned>(date.month()));
  out += '/';
  append_two_digits(out, static_cast<unsigned>(date.day()));
}

void append_top_border(std::string& out) {
  static const std::string line = [] {
    std::string text(LINE_START);
    text += CYAN;
    text += "\u250c\u2500 ALERTS ";  // ┌─ ALERTS
    append_rule(text, TOP_RULE);
    text += "\u2510";  // ┐
    text += RESET;
    text += '\n';
    return text;
  }();
  out += line;
}

void append_column_titles(std::string& out) {
  static const std::string line = [] {
    std::string text;
    open_frame(text);
    text += DIM;
    text += "(ALRT)      T ";
    text::append_left(text, "SYMBOL", 6);
    text += ' ';
    text::append_right(text, "PRICE", 8);
    text += ' ';
    text::append_right(text, "MOVE%", 8);
    text += ' ';
    text::append_right(text, "VOLUME", 14);
    text += ' ';
    text::append_right(text, "CTY", 3);
    text += ' ';
    text::append_right(text, "FLOAT", 11);
    text += ' ';
    text::append_right(text, "RS", 5);
    text += " T ";
    text::append_right(text, "BARTIME", 8);
    text += ' ';
    text::append_left(text, "NEWS", NEWS_WIDTH);
    text += RESET;
    close_frame(text);
    return text;
  }();
  out += line;
}

void append_alert_line(std::string& out, const DrawnRow& row, std::string& scratch, bool marked,
                       bool selected) {
  const std::string_view tier_colour = info(row.tier()).colour;
  open_frame(out);
  if (selected) {
    out.back() = '>';  // the blank column open_frame leaves
    out.insert(out.size() - 1, BOLD);
    out += RESET;
  }
  out += DIM;
  out += '(';
  append_clock_time(out, row.timestamp());
  out += ')';
  out += RESET;
  out += "  ";
  out += info(row.alert_type()).colour;
  out += row.alert_type_code();
  out += RESET;
  out += ' ';
  out += tier_colour;
  if (marked) {
    out += REVERSE;
    out += row.symbol();
    out += REVERSE_OFF;
    const std::size_t length = text::code_points(row.symbol());
    if (length < 6) out.append(6 - length, ' ');
  } else {
    text::append_left(out, row.symbol(), 6);
  }
  out += RESET;
  out += ' ';
  append_fixed_right(out, 8, "$", row.price(), 2, {});
  out += ' ';
  append_fixed_right(out, 8, {}, row.move_percent(), 2, "%", true);
  out += ' ';
  append_volume(out, row, scratch);
  out += ' ';
  text::append_right(out, row.country().value_or("---"), 3);
  out += ' ';
  text::append_right(out, row.float_display().value_or("--"), 11);
  out += ' ';
  if (row.reverse_split_date()) {
    append_month_day(out, *row.reverse_split_date());
  } else {
    out.append(5, ' ');
  }
  out += ' ';
  out += tier_colour;
  out += row.tier_display();
  out += RESET;
  out += ' ';
  out += DIM;
  if (row.bar_timestamp()) {
    append_clock_time(out, *row.bar_timestamp());
  } else {
    out += "--------";
  }
  out += RESET;
  out += ' ';
  append_news_keywords(out, row, scratch);
  close_frame(out);
}

void append_detail_line(std::string& out, const DrawnRow& row, std::string& scratch) {
  open_frame(out);
  if (row.has_breaking_news()) {
    out.append(14, ' ');
    append_news_text(out, row);
  } else {
    out += DIM;
    out.append(14, ' ');
    build_company_text(scratch, row);
    text::append_fitted(out, scratch, COMPANY_TEXT_LONGEST, COMPANY_TEXT_KEEP);
    out += RESET;
  }
  close_frame(out);
}

void append_text_line(std::string& out, std::string_view text) {
  open_frame(out);
  text::append_left(out, text, INNER_WIDTH - 1);
  close_frame(out);
}

void append_filler_line(std::string& out) {
  static const std::string line = [] {
    std::string text(LINE_START);
    text += CYAN;
    text += BAR;
    text.append(INNER_WIDTH, ' ');
    text += BAR;
    text += RESET;
    text += '\n';
    return text;
  }();
  out += line;
}

void append_status_border(std::string& out, std::string_view status) {
  const std::size_t length = text::code_points(status);
  const std::size_t pad = length <= INNER_WIDTH ? INNER_WIDTH - length : 0;
  const std::size_t left = pad / 2;
  out += LINE_START;
  out += CYAN;
  out += "\u2514";  // └
  append_rule(out, left);
  out += DIM;
  out += status;
  out += CYAN;
  append_rule(out, pad - left);
  out += "\u2518";  // ┘
  out += RESET;
}

std::string_view fixed_text(FixedDigits& digits, double value, int precision, bool plus) {
  char* begin = digits.data();
  if (plus && !std::signbit(value)) *begin++ = '+';
  const char* end = std::to_chars(begin, digits.data() + digits.size(), value,
                                  std::chars_format::fixed, precision)
                        .ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace orvane::display

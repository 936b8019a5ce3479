/*
 * Writes the alert block's lines as terminal bytes: borders, column titles, the cells of an alert,
 * its detail line and the status line. The layout picks the columns and the inner width, and lines
 * are padded toward that width between two bars. Visible width is counted in characters, while
 * colour sequences go in around the text uncounted. Builders append to the caller's string; the
 * scratch string some of them take is a reusable work area whose old content is lost.
 */
#include "display/display_rows.hpp"

#include "display/table_layout.hpp"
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

// The top border's start; its rule fills the rest up to the corner above the right bar.
constexpr std::string_view TOP_LEFT = "\u250c\u2500 ALERTS ";  // ┌─ ALERTS
// Counted in terminal cells, not bytes: the two box characters take three bytes each in UTF-8, so
// size() would give 14.
constexpr std::size_t TOP_LEFT_WIDTH = 10;

// Texts longer than these (in code points) are cut to the kept length plus "...".
constexpr std::size_t COMPANY_LONGEST = 30, COMPANY_KEEP = 27;
constexpr std::size_t CLASSIFICATION_LONGEST = 35, CLASSIFICATION_KEEP = 32;
constexpr std::string_view NEWS_MARK = ">> ";
constexpr std::string_view ELLIPSIS = "...";
// A text of up to 12 bytes cannot exceed 12 code points and fits whole; a longer one is cut to 9
// plus three dots, again 12.
constexpr std::size_t NEWS_WIDTH = 12, NEWS_SHORT_BYTES = 13, NEWS_KEEP = 9;

constexpr float SENTIMENT_POSITIVE = 0.7F, SENTIMENT_NEGATIVE = -0.7F;

// Expects 0 to 99: 7 gives 07, while 100 would give a character that is no digit.
void append_two_digits(std::string& out, std::int64_t value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// "{prefix}{value:.{precision}f}{suffix}" right-aligned to `width` (see fixed_text).
void append_fixed_right(std::string& out, std::size_t width, std::string_view prefix, double value,
                        int precision, std::string_view suffix, bool plus = false) {
  FixedDigits digits;
  const std::string_view number = fixed_text(digits, value, precision, plus);
  // Bytes equal columns here because prefix, digits and suffix are ASCII. At width 8, $12.50 gets
  // two leading blanks; a wider text is written whole.
  const std::size_t length = prefix.size() + number.size() + suffix.size();
  if (length < width) out.append(width - length, ' ');
  out += prefix;
  out += number;
  out += suffix;
}

// "─" repeated `count` times.
void append_rule(std::string& out, std::size_t count) {
  static const std::string rules = [] {
    std::string all;
    text::append_repeated(all, RULE, CLASSIC_INNER_WIDTH);
    return all;
  }();
  while (count > 0) {
    const std::size_t now = std::min(count, CLASSIC_INNER_WIDTH);
    // Each rule character is three bytes, so the byte count must be a multiple of RULE.size() or a
    // character would be split.
    out.append(rules, 0, now * RULE.size());
    count -= now;
  }
}

// `text` right-aligned to `width`, its end cut when it is longer: the columns of fields the table
// did not always show keep their width whatever a server sends.
void append_right_within(std::string& out, std::string_view text, std::size_t width) {
  text::append_right(out, text::first_code_points(text, width), width);
}

void append_fixed_within(std::string& out, std::size_t width, double value, int precision,
                         std::string_view suffix, bool plus = false) {
  FixedDigits digits;
  std::string number(fixed_text(digits, value, precision, plus));
  number += suffix;
  append_right_within(out, number, width);
}

void open_frame(std::string& out) {
  out += LINE_START;
  out += CYAN;
  out += BAR;
  out += RESET;
  // This blank takes the first cell of the inner width and must stay the last byte written,
  // because append_alert_line overwrites it with the selection mark.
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
  // The parts add up to the column: 6 for the volume, 1 for the bracket, 5 for the ratio and 2 for
  // the closing x and bracket make 14.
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
    // Measured from start, so the company name before it does not use up the 35 code points that
    // sector and industry share.
    text::shorten_tail(scratch, start, CLASSIFICATION_LONGEST, CLASSIFICATION_KEEP);
  } else {
    scratch += sector.value_or(industry.value_or("--"));
  }
  scratch += " | ";
  scratch += row.data_source().value_or("--");
}

}  // namespace

// Both limits are included: 0.7 is green and -0.7 is red. A missing sentiment, or a NaN, which
// fails both comparisons, comes out yellow.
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
  // The remainder of a negative number is negative in C++, so a day is added and the remainder
  // taken again. Two hours after the epoch at an offset of -5 hours, local is -10800, which
  // becomes 75600, or 21:00:00.
  const std::int64_t of_day = ((local % DAY) + DAY) % DAY;
  append_two_digits(out, of_day / 3600);
  out += ':';
  append_two_digits(out, of_day / 60 % 60);
  out += ':';
  append_two_digits(out, of_day % 60);
}

// Uses the UTC calendar day with no zone offset, for example 07/04. The five columns match the
// blanks append_cell writes when there is no date.
void append_month_day(std::string& out, UtcTime time) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
  append_two_digits(out, static_cast<unsigned>(date.month()));
  out += '/';
  append_two_digits(out, static_cast<unsigned>(date.day()));
}

// At an inner width of 100 the rule is 101 - 10 = 91 cells, which with the start and the corner
// makes 102: the inner width and two bars.
void append_top_border(std::string& out, std::size_t inner_width) {
  out += LINE_START;
  out += CYAN;
  out += TOP_LEFT;
  // The border is as wide as a framed line: the inner width and the two bars.
  append_rule(out, inner_width + 1 > TOP_LEFT_WIDTH ? inner_width + 1 - TOP_LEFT_WIDTH : 0);
  out += "\u2510";  // ┐
  out += RESET;
  out += '\n';
}

void append_column_titles(std::string& out, const TableLayout& layout) {
  open_frame(out);
  out += DIM;
  const std::size_t count = layout.columns.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ColumnSpec& spec = column_spec(layout.columns[i]);
    if (spec.right_aligned) {
      text::append_right(out, spec.title, spec.width);
    } else {
      text::append_left(out, spec.title, spec.width);
    }
    if (i + 1 < count) out.append(spec.gap_after, ' ');
  }
  // No padding once the cells reach the inner width; without the test the unsigned difference
  // would wrap to a huge count.
  if (layout.cells_width < layout.inner_width) {
    out.append(layout.inner_width - layout.cells_width, ' ');
  }
  out += RESET;
  close_frame(out);
}

namespace {

void append_cell(std::string& out, TableColumn column, const DrawnRow& row, std::string& scratch,
                 bool marked) {
  // Cell widths stand here as plain numbers. They have to agree with the widths in column_spec,
  // which the titles use, or titles and cells drift apart.
  switch (column) {
    case TableColumn::time:
      out += DIM;
      out += '(';
      append_clock_time(out, row.timestamp());
      out += ')';
      out += RESET;
      return;
    case TableColumn::type:
      out += info(row.alert_type()).colour;
      out += row.alert_type_code();
      out += RESET;
      return;
    case TableColumn::symbol:
      out += info(row.tier()).colour;
      if (marked) {
        out += REVERSE;
        out += row.symbol();
        out += REVERSE_OFF;
        // The padding follows the end of reverse video, so only the symbol is highlighted: AQST is
        // followed by two plain blanks to reach six.
        const std::size_t length = text::code_points(row.symbol());
        if (length < 6) out.append(6 - length, ' ');
      } else {
        text::append_left(out, row.symbol(), 6);
      }
      out += RESET;
      return;
    case TableColumn::price:
      append_fixed_right(out, 8, "$", row.price(), 2, {});
      return;
    case TableColumn::move:
      append_fixed_right(out, 8, {}, row.move_percent(), 2, "%", true);
      return;
    case TableColumn::volume:
      append_volume(out, row, scratch);
      return;
    case TableColumn::country:
      text::append_right(out, row.country().value_or("---"), 3);
      return;
    case TableColumn::float_shares:
      text::append_right(out, row.float_display().value_or("--"), 11);
      return;
    case TableColumn::reverse_split:
      if (row.reverse_split_date()) {
        append_month_day(out, *row.reverse_split_date());
      } else {
        out.append(5, ' ');
      }
      return;
    case TableColumn::tier:
      out += info(row.tier()).colour;
      out += row.tier_display();
      out += RESET;
      return;
    case TableColumn::bar_time:
      out += DIM;
      if (row.bar_timestamp()) {
        append_clock_time(out, *row.bar_timestamp());
      } else {
        out += "--------";
      }
      out += RESET;
      return;
    case TableColumn::news:
      append_news_keywords(out, row, scratch);
      return;
    case TableColumn::recommendation:
      out += recommendation_colour(row.recommendation());
      text::append_left(out, recommendation_name(row.recommendation()), 7);
      out += RESET;
      return;
    case TableColumn::confidence:
      // The score is a fraction and is scaled here: 0.87 prints as 87%. The move and short
      // interest cells print their values unscaled.
      append_fixed_within(out, 5, row.confidence_score() * 100.0, 0, "%");
      return;
    case TableColumn::win_rate:
      scratch.clear();
      if (row.historical_win_rate()) {
        FixedDigits digits;
        scratch = fixed_text(digits, *row.historical_win_rate() * 100.0, 0);
        scratch += '%';
        // The sample size only accompanies a known rate: 0.64 over 25 samples gives 64%/25, and
        // without a rate the cell is -- even if a size is present.
        if (row.sample_size()) {
          scratch += '/';
          scratch += std::to_string(*row.sample_size());
        }
      } else {
        scratch = "--";
      }
      append_right_within(out, scratch, 10);
      return;
    case TableColumn::short_interest:
      if (row.short_percent()) {
        append_fixed_within(out, 6, *row.short_percent(), 1, "%");
      } else {
        append_right_within(out, "--", 6);
      }
      return;
    case TableColumn::market_cap:
      append_right_within(out, row.market_cap().value_or("--"), 8);
      return;
    case TableColumn::move_from_close:
      if (row.move_from_close()) {
        append_fixed_within(out, 8, *row.move_from_close(), 2, "%", true);
      } else {
        append_right_within(out, "--", 8);
      }
      return;
  }
}

}  // namespace

void append_alert_line(std::string& out, const TableLayout& layout, const DrawnRow& row,
                       std::string& scratch, bool marked, bool selected) {
  open_frame(out);
  if (selected) {
    out.back() = '>';  // the blank column open_frame leaves
    // Bold goes in just before the mark, which already holds the blank's cell, so the line's width
    // does not change. The reset after it keeps the bold off the cells that follow.
    out.insert(out.size() - 1, BOLD);
    out += RESET;
  }
  const std::size_t count = layout.columns.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TableColumn column = layout.columns[i];
    append_cell(out, column, row, scratch, marked);
    if (i + 1 < count) out.append(column_spec(column).gap_after, ' ');
  }
  if (layout.cells_width < layout.inner_width) {
    out.append(layout.inner_width - layout.cells_width, ' ');
  }
  close_frame(out);
}

void append_detail_line(std::string& out, const TableLayout& layout, const DrawnRow& row,
                        std::string& scratch) {
  open_frame(out);
  const std::size_t indent = layout.detail_indent;
  // The text fills the frame after its indent; a longer one ends in "..." at the frame.
  const std::size_t room = layout.inner_width > indent + 1 ? layout.inner_width - indent - 1 : 0;
  // At inner width 100 and indent 10 the room is 89, the remaining cell being open_frame's blank,
  // and 86 are kept when dots are needed. The news mark takes 3 more, leaving a headline 86 and
  // 83.
  const std::size_t keep = room > ELLIPSIS.size() ? room - ELLIPSIS.size() : 0;
  if (row.has_breaking_news()) {
    out.append(indent, ' ');
    out += sentiment_colour(row.news_sentiment());
    out += NEWS_MARK;
    const std::size_t headline_room = room > NEWS_MARK.size() ? room - NEWS_MARK.size() : 0;
    text::append_fitted(out, row.news_headline().value_or("Breaking news available"), headline_room,
                        headline_room > ELLIPSIS.size() ? headline_room - ELLIPSIS.size() : 0);
    out += RESET;
  } else {
    out += DIM;
    out.append(indent, ' ');
    build_company_text(scratch, row);
    text::append_fitted(out, scratch, room, keep);
    out += RESET;
  }
  close_frame(out);
}

void append_text_line(std::string& out, std::size_t inner_width, std::string_view text) {
  open_frame(out);
  const std::size_t room = inner_width > 1 ? inner_width - 1 : 0;
  text::append_fitted(out, text, room, room > ELLIPSIS.size() ? room - ELLIPSIS.size() : 0);
  close_frame(out);
}

void append_filler_line(std::string& out, std::size_t inner_width) {
  out += LINE_START;
  out += CYAN;
  out += BAR;
  out.append(inner_width, ' ');
  out += BAR;
  out += RESET;
  out += '\n';
}

void append_status_border(std::string& out, std::string_view status, std::size_t inner_width) {
  const std::size_t length = text::code_points(status);
  // A status longer than the frame gets no rule. Otherwise an odd rest goes right: width 100 and a
  // status of 31 leave 69, split into 34 and 35.
  const std::size_t pad = length <= inner_width ? inner_width - length : 0;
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
  // No newline, unlike the other lines built here: the cursor stays on this line until the caller
  // moves it.
  out += RESET;
}

std::string_view recommendation_name(TradeRecommendation recommendation) {
  switch (recommendation) {
    case TradeRecommendation::TAKE:
      return "TAKE";
    case TradeRecommendation::PASS:
      return "PASS";
    case TradeRecommendation::CAUTION:
      // CAUTION leaves the switch and shares the final return with a value outside the
      // enumerators. Its 7 letters are the width append_cell pads to.
      break;
  }
  return "CAUTION";
}

std::string_view recommendation_colour(TradeRecommendation recommendation) {
  switch (recommendation) {
    case TradeRecommendation::TAKE:
      return GREEN;
    case TradeRecommendation::PASS:
      return RED;
    case TradeRecommendation::CAUTION:
      break;
  }
  return YELLOW;
}

// The view returned points into digits, which must outlive it and not be reused meanwhile. The
// sign test uses signbit, so 0 gets a plus while -0.0 keeps the minus that to_chars writes. With
// plus and precision 2, 3.14159 gives +3.14; the decimal mark is a point in every locale.
std::string_view fixed_text(FixedDigits& digits, double value, int precision, bool plus) {
  char* begin = digits.data();
  if (plus && !std::signbit(value)) *begin++ = '+';
  const char* end = std::to_chars(begin, digits.data() + digits.size(), value,
                                  std::chars_format::fixed, precision)
                        .ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace orvane::display

// Which columns a window of each width gets, and the frame's width: today's table from 102
// columns up or at an unknown width, columns leaving least important first below that, and the
// trader's columns leaving from the end of their list.

#include "display/table_layout.hpp"
#include "display/display_rows.hpp"
#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using C = TableColumn;

// A column missing from TABLE_COLUMNS adds nothing to the text, so it shows up as a missing word
// in the comparison. An empty list gives an empty string.
std::string names(const std::vector<TableColumn>& columns) {
  std::string text;
  for (const TableColumn column : columns) {
    for (const auto& named : TABLE_COLUMNS) {
      // The right-hand += runs first, on the temporary that holds the separator, and its result is
      // then appended to text. That puts a space between names but none before the first.
      if (named.value == column) text += std::string(text.empty() ? "" : " ") += named.name;
    }
  }
  return text;
}

// Expected when chosen is empty and the window has room for the whole default set.
constexpr const char* ALL = "time type symbol price move volume country float rs tier bartime news";

struct LayoutCase {
  std::vector<TableColumn> chosen;
  // No value means the width is unknown, which is a different case from a width of 0.
  std::optional<std::size_t> window;
  std::string columns;
  // Excludes the two frame bars, so a window of 102 gives 100.
  std::size_t inner_width;
  // Goes with what stands ahead of symbol in these cases: 0 when symbol leads, 2 after type, 14
  // after time and type, 13 after news.
  std::size_t detail_indent;
};

TEST(TableLayout, FitsTheWindowDroppingColumnsInTheirOrder) {
  const std::vector<C> evaluation = {C::symbol, C::recommendation, C::confidence, C::win_rate};
  const std::vector<C> wide = {C::time,           C::type,           C::symbol,   C::price,
                               C::move,           C::volume,         C::country,  C::float_shares,
                               C::recommendation, C::confidence,     C::win_rate, C::short_interest,
                               C::market_cap,     C::move_from_close};
  // Widths come in pairs around each step, so a changed column width or drop order fails at the
  // exact boundary: 96 keeps country and 95 loses it, 71 keeps time and 70 loses it. When columns
  // leave, the frame still fills the window: 95 gives 93. The full wide set needs 120 plus the
  // bars, so a window of 120 drops close and gives 118. At 5, symbol stays although its 7 exceeds
  // the window.
  const LayoutCase cases[] = {
      {{}, std::nullopt, ALL, 100, 14},
      {{}, 102, ALL, 100, 14},
      {{}, 400, ALL, 100, 14},
      {{}, 101, "time type symbol price move volume country float tier bartime news", 99, 14},
      {{}, 96, "time type symbol price move volume country float tier bartime news", 94, 14},
      {{}, 95, "time type symbol price move volume float tier bartime news", 93, 14},
      {{}, 92, "time type symbol price move volume float tier bartime news", 90, 14},
      {{}, 91, "time type symbol price move volume tier bartime news", 89, 14},
      {{}, 80, "time type symbol price move volume tier bartime news", 78, 14},
      {{}, 79, "time type symbol price move volume tier news", 77, 14},
      {{}, 71, "time type symbol price move volume tier news", 69, 14},
      {{}, 70, "type symbol price move volume tier news", 68, 2},
      {{}, 59, "type symbol price move volume tier news", 57, 2},
      {{}, 58, "type symbol price move tier news", 56, 2},
      {{}, 44, "type symbol price move tier news", 42, 2},
      // Narrower still: the narrowest table, which the window cuts.
      {{}, 30, "type symbol price move tier news", 42, 2},
      {{}, 0, "type symbol price move tier news", 42, 2},
      // The trader's columns: a narrow set still gets today's frame, a wide one its own width.
      {evaluation, std::nullopt, "symbol rec conf win", 100, 0},
      {evaluation, 80, "symbol rec conf win", 78, 0},
      {evaluation, 30, "symbol rec conf", 28, 0},
      {evaluation, 5, "symbol", 7, 0},
      {wide, std::nullopt,
       "time type symbol price move volume country float rec conf win short "
       "mcap close",
       120, 14},
      {wide, 200,
       "time type symbol price move volume country float rec conf win short mcap "
       "close",
       120, 14},
      {wide, 120, "time type symbol price move volume country float rec conf win short mcap", 118,
       14},
      {{C::news, C::symbol}, 100, "news symbol", 98, 13},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(names(c.chosen) + " at " + (c.window ? std::to_string(*c.window) : "unknown"));
    const display::TableLayout layout = display::table_layout(c.chosen, c.window);
    EXPECT_EQ(names(layout.columns), c.columns);
    EXPECT_EQ(layout.inner_width, c.inner_width);
    EXPECT_EQ(layout.detail_indent, c.detail_indent);
    // Less than or equal, because a small set leaves room to spare in the frame.
    EXPECT_LE(display::row_width(layout.columns), layout.inner_width);
  }
}

// The new columns keep their width whatever the server sends, and their text is printable.
TEST(TableLayout, NewColumnsKeepTheirWidthAndPrintableText) {
  AlertRow row = full_row("ABCD");
  // An escape sequence that sets a terminal's title, followed by more text than the cell should
  // show.
  row.market_cap_display = "\x1b]0;title\x07$1.5T and more";
  // Written out in full, this would take hundreds of digits.
  row.confidence_score = 1e300;
  row.historical_win_rate = 123.0;
  row.sample_size = 2'000'000'000;
  row.short_percent = -1e10;
  row.move_from_close = 1e12;
  const std::vector<C> chosen = {C::confidence, C::win_rate, C::short_interest, C::market_cap,
                                 C::move_from_close};
  const display::TableLayout layout = display::table_layout(chosen, 102);
  display::DrawnRow drawn;
  drawn.assign(row);
  std::string line, scratch;
  display::append_alert_line(line, layout, drawn, scratch);
  // The inner 100 plus both bars; a cell that outgrew its column would push the right bar out.
  EXPECT_EQ(screen_columns(line_of(visible(line), 0)), 102U) << visible(line);
  // Searched in the raw line, since the bytes sent to the terminal are what matter here.
  EXPECT_EQ(line.find('\x07'), std::string::npos);
  EXPECT_EQ(line.find("\x1b]"), std::string::npos);
  // EF BF BD is U+FFFD in UTF-8, standing where the escape byte was, while the printable text
  // after it is kept.
  EXPECT_NE(line.find("\xEF\xBF\xBD]0;titl"), std::string::npos) << visible(line);
}

}  // namespace
}  // namespace orvane::test

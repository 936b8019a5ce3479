#pragma once

// Which columns the table draws in a window of a given width, and how wide its frame is: pure
// rules over sizes, tested without a terminal.
//
// With today's columns and a window of 102 columns or more (or one whose width is unknown) the
// table is the one it always was: 100 columns between the frame's bars. In a narrower window
// columns leave, least important first (the reverse split date, the country, the float, the bar
// time, the alert time, the volume), until the row fits, and the frame closes at the window's
// last column; the type, symbol, price, move, tier and news keywords stay, and a window narrower
// than those is cut at its edge. Columns the trader chose leave from the end of their list
// instead, the first always staying. A chosen set wider than 100 columns draws at its own width.

#include "config/config.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane::display {

// How one column is drawn: its title, its width in code points, its alignment, and the blank
// columns after it when another follows.
struct ColumnSpec {
  std::string_view title;
  std::size_t width;
  bool right_aligned;
  std::size_t gap_after;
};

const ColumnSpec& column_spec(TableColumn column);

// The columns of today's table, in order.
std::span<const TableColumn> default_columns();

// Columns between the frame's bars of today's table.
inline constexpr std::size_t CLASSIC_INNER_WIDTH = 100;

struct TableLayout {
  std::vector<TableColumn> columns;               // drawn, in order
  std::size_t inner_width = CLASSIC_INNER_WIDTH;  // between the frame's bars
  std::size_t cells_width =
      CLASSIC_INNER_WIDTH;  // of them the cells take (row_width); the rest is padding
  // Blank columns before the second line's text in standard mode: under the symbol.
  std::size_t detail_indent = 14;

  friend bool operator==(const TableLayout&, const TableLayout&) = default;
};

// Columns a row of `columns` takes between the bars: the blank first column, the cells and the
// gaps between them.
std::size_t row_width(std::span<const TableColumn> columns);

// The layout for `chosen` columns (empty: today's) in a window `window_columns` wide (none: of
// unknown width).
TableLayout table_layout(std::span<const TableColumn> chosen,
                         std::optional<std::size_t> window_columns);

}  // namespace orvane::display

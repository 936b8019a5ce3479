/*
 * Fits a set of columns to a window. table_layout() starts from the chosen or default columns,
 * measures them with row_width() and drops columns while the row is too wide, then derives the
 * frame, cell and indent widths from those that remain. The measurements read widths and gaps from
 * one table through column_spec(), so a width changed there reaches them all.
 */
#include "display/table_layout.hpp"

#include <algorithm>
#include <array>

namespace orvane::display {
namespace {

using C = TableColumn;

// Indexed by TableColumn.
constexpr std::array<ColumnSpec, 18> SPECS = {{
    {"(ALRT)", 10, false, 2},  // time: "(15:22:44)", two blanks after
    {"T", 1, false, 1},        // type letter
    {"SYMBOL", 6, false, 1},
    {"PRICE", 8, true, 1},
    {"MOVE%", 8, true, 1},
    {"VOLUME", 14, true, 1},
    {"CTY", 3, true, 1},
    {"FLOAT", 11, true, 1},
    {"RS", 5, true, 1},
    {"T", 1, false, 1},  // tier letter
    {"BARTIME", 8, true, 1},
    {"NEWS", 12, false, 1},
    {"REC", 7, false, 1},
    {"CONF", 5, true, 1},
    {"WIN", 10, true, 1},
    {"SHORT", 6, true, 1},
    {"MCAP", 8, true, 1},
    {"CLOSE", 8, true, 1},
}};

// Widths of 87, gaps of 12 and the blank first column make 100, which equals CLASSIC_INNER_WIDTH.
constexpr std::array<TableColumn, 12> DEFAULT_COLUMNS = {
    C::time,    C::type,         C::symbol,        C::price, C::move,     C::volume,
    C::country, C::float_shares, C::reverse_split, C::tier,  C::bar_time, C::news};

// Today's columns leave a narrow window in this order.
constexpr std::array<TableColumn, 6> LEAST_IMPORTANT_FIRST = {
    C::reverse_split, C::country, C::float_shares, C::bar_time, C::time, C::volume};

// The second line's text needs at least this much room beside its indent.
constexpr std::size_t DETAIL_ROOM_AT_LEAST = 20;

// Sums the widths and gaps before the symbol: with the default columns 10 + 2 for the time and 1 +
// 1 for the type give 14, and 2 once the time has left. Without a symbol column the indent is 0.
std::size_t detail_indent(std::span<const TableColumn> columns, std::size_t inner_width) {
  std::size_t offset = 0;
  for (const TableColumn column : columns) {
    if (column == C::symbol) {
      return offset + 1 + DETAIL_ROOM_AT_LEAST <= inner_width ? offset : 0;
    }
    offset += column_spec(column).width + column_spec(column).gap_after;
  }
  return 0;
}

}  // namespace

const ColumnSpec& column_spec(TableColumn column) {
  return SPECS[static_cast<std::size_t>(column)];
}

std::span<const TableColumn> default_columns() {
  return DEFAULT_COLUMNS;
}

std::size_t row_width(std::span<const TableColumn> columns) {
  std::size_t width = 1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    width += column_spec(columns[i]).width;
    if (i + 1 < columns.size()) width += column_spec(columns[i]).gap_after;
  }
  return width;
}

TableLayout table_layout(std::span<const TableColumn> chosen,
                         std::optional<std::size_t> window_columns) {
  const bool defaults = chosen.empty();
  TableLayout layout;
  const std::span<const TableColumn> wanted = defaults ? default_columns() : chosen;
  layout.columns.assign(wanted.begin(), wanted.end());
  const std::size_t natural = std::max(row_width(layout.columns), CLASSIC_INNER_WIDTH);
  // The frame's two bars come off the window; the comparison keeps the unsigned subtraction from
  // wrapping.
  const std::size_t room =
      window_columns ? (*window_columns > 2 ? *window_columns - 2 : 0) : natural;
  if (natural <= room) {
    layout.inner_width = natural;
  } else {
    std::size_t next_to_leave = 0;
    // A default table in a window of 80 has room for 78: dropping the reverse split date leaves
    // 94, the country 90 and the float 78, which fits.
    while (row_width(layout.columns) > room) {
      if (defaults) {
        if (next_to_leave == LEAST_IMPORTANT_FIRST.size()) break;
        std::erase(layout.columns, LEAST_IMPORTANT_FIRST[next_to_leave++]);
      } else {
        if (layout.columns.size() == 1) break;
        layout.columns.pop_back();
      }
    }
    // Narrower than even the columns that stay: those are drawn and the window cuts them.
    layout.inner_width = std::max(room, row_width(layout.columns));
  }
  layout.cells_width = row_width(layout.columns);
  layout.detail_indent = detail_indent(layout.columns, layout.inner_width);
  return layout;
}

}  // namespace orvane::display

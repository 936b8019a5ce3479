#pragma once

// Draws a decoded row as the table would, in both of its line kinds (with today's columns and with
// every column there is), and as its card, and checks that nothing from the row can act on the
// terminal: the only control bytes in the lines are the table's own, its
// colour and erase sequences ("\x1b[" digits "m", "\x1b[K"), the carriage return and the line
// feed; no DEL and no C1 control character (U+0080-U+009F) at all.

#include "display/alert_card.hpp"
#include "display/display_rows.hpp"
#include "display/drawn_row.hpp"
#include "display/table_layout.hpp"
#include "fuzz_check.hpp"
#include "model/alert_row.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline bool only_table_controls(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte == 0x1BU) {
      std::size_t end = at + 1;
      if (end >= line.size() || line[end] != '[') return false;
      ++end;
      while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == ';')) {
        ++end;
      }
      if (end >= line.size() || (line[end] != 'm' && line[end] != 'K')) return false;
      at = end;
    } else if (byte == 0x7FU || (byte < 0x20U && byte != '\r' && byte != '\n')) {
      return false;
    } else if (byte == 0xC2U && at + 1 < line.size()) {
      const auto next = static_cast<unsigned char>(line[at + 1]);
      if (next >= 0x80U && next <= 0x9FU) return false;
    }
  }
  return true;
}

// Every column the table can draw, in the order of their names.
inline const std::vector<orvane::TableColumn>& every_column() {
  static const std::vector<orvane::TableColumn> columns = [] {
    std::vector<orvane::TableColumn> all;
    for (const auto& named : orvane::TABLE_COLUMNS) all.push_back(named.value);
    return all;
  }();
  return columns;
}

inline void check_drawn_row(const orvane::AlertRow& row) {
  using namespace orvane::display;
  static const TableLayout layouts[] = {table_layout({}, std::nullopt),
                                        table_layout(every_column(), std::nullopt)};
  static DrawnRow drawn;
  static std::string lines;
  static std::string scratch;
  static std::vector<std::string> card;
  drawn.assign(row);
  for (const TableLayout& layout : layouts) {
    lines.clear();
    append_alert_line(lines, layout, drawn, scratch);
    append_detail_line(lines, layout, drawn, scratch);
    check(only_table_controls(lines));
  }
  build_card(card, row, 60);
  for (const std::string& line : card) check(only_table_controls(line));
}

}  // namespace fuzz

/*
 * Builds one full redraw of the card as bytes appended to the caller's string. Each row is reached
 * by an absolute cursor move, not a newline, so filling the last row does not scroll the window.
 * The page size from card_page sets both how far scrolling may go and which rows belong to the
 * card, leaving the last row to the footer.
 */
#include "display/card_screen.hpp"

#include "display/display_rows.hpp"
#include "display/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace orvane::display {
namespace {

constexpr std::string_view CLEAR_TO_END = "\x1b[K";
constexpr std::string_view REVERSE = "\x1b[7m";

void move_to_row(std::string& out, std::size_t row) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};1H", row);
}

}  // namespace

std::size_t card_page(TerminalSize window) {
  return window.rows > 1 ? window.rows - 1 : 1;
}

std::size_t last_card_top(std::size_t line_count, TerminalSize window) {
  // With 41 lines and 24 rows the page is 23, so the highest top is 18.
  const std::size_t page = card_page(window);
  return line_count > page ? line_count - page : 0;
}

void append_card_screen(std::string& out, const std::vector<std::string>& lines, std::size_t top,
                        TerminalSize window, std::string_view footer) {
  const std::size_t page = card_page(window);
  for (std::size_t row = 0; row < page; ++row) {
    move_to_row(out, row + 1);
    const std::size_t start = out.size();
    if (top + row < lines.size()) out += lines[top + row];
    text::cut_lines(out, start, window.columns);
    out += CLEAR_TO_END;
  }
  if (window.rows < 2) return;
  move_to_row(out, window.rows);
  out += REVERSE;
  const std::size_t start = out.size();
  out += footer;
  const std::size_t width = text::code_points(footer);
  if (width < window.columns) out.append(window.columns - width, ' ');
  text::cut_lines(out, start, window.columns);
  out += RESET;
}

}  // namespace orvane::display

/*
 * Caps the number of alerts drawn at what the terminal can hold beside the block's frame and the
 * cursor's line.
 */
#include "display/block_fit.hpp"

#include <algorithm>

namespace orvane {

std::size_t display_lines_that_fit(std::size_t display_lines, DisplayMode mode, std::size_t rows) {
  constexpr std::size_t CURSOR_LINE = 1;
  // The sizes are unsigned: below 5 rows the subtraction would wrap to a huge room.
  if (rows < FRAME_LINES + CURSOR_LINE) return 0;
  const std::size_t table_room = rows - FRAME_LINES - CURSOR_LINE;
  return std::min(display_lines, table_room >> static_cast<unsigned>(mode));
}

}  // namespace orvane

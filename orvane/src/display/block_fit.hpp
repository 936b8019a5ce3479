#pragma once

// How much of the alert block a terminal holds: pure rules over sizes, tested without a terminal.

#include "config/config.hpp"

#include <cstddef>

namespace orvane {

struct TerminalSize {
  std::size_t columns = 0;
  std::size_t rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Lines of the block besides its table lines: a blank line, the top border, the column titles and
// the bottom border.
inline constexpr std::size_t FRAME_LINES = 4;

// Alerts the block can show in `rows` terminal rows: the block and the line the cursor rests on
// below it must all fit, or every redraw would scroll. At most `display_lines`; 0 when not even
// one alert fits (the frame and the status are still drawn).
std::size_t display_lines_that_fit(std::size_t display_lines, DisplayMode mode, std::size_t rows);

}  // namespace orvane

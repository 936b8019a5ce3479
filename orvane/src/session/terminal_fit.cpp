/*
 * Resizes the display to its terminal and compares the line counts from before and after, so a
 * repeated call at an unchanged size, or with no readable size, logs nothing.
 */
#include "session/terminal_fit.hpp"

#include "session/terminal.hpp"

#include <spdlog/spdlog.h>

namespace orvane {

void fit_display_to_terminal(AlertDisplay& display, int fd) {
  const std::optional<TerminalSize> size = read_terminal_size(fd);
  const std::size_t shown_before = display.shown_lines();
  display.resize(size);
  const std::size_t shown = display.shown_lines();
  if (size && shown < display.display_lines() && shown != shown_before) {
    spdlog::warn("Terminal has {} rows: showing {} of {} display lines", size->rows, shown,
                 display.display_lines());
  }
}

}  // namespace orvane

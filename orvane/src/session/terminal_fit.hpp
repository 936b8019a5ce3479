#pragma once

#include "display/display.hpp"

namespace orvane {

// Reads the size of the terminal on `fd` and hands it to the display. Logs a warning whenever the
// number of alerts the display can draw drops below display_lines or changes while below it.
void fit_display_to_terminal(AlertDisplay& display, int fd);

}  // namespace orvane

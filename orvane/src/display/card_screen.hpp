#pragma once

// The card on the terminal's alternate screen: which of its lines the window shows, and the
// bytes that draw them with the footer on the window's last row. Pure: the caller writes them.

#include "display/block_fit.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

// Switches to the alternate screen (saving the cursor) and back (restoring it), as pagers do.
inline constexpr std::string_view ENTER_ALTERNATE_SCREEN = "\x1b[?1049h";
inline constexpr std::string_view LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";

// Card lines the window shows at once: all its rows but the footer's (at least one).
std::size_t card_page(TerminalSize window);

// The highest first line that still fills the page: scrolling stops there.
std::size_t last_card_top(std::size_t line_count, TerminalSize window);

// Draws `lines` from line `top` on, one per row from the window's top, each row cleared after
// its text, then `footer` in reverse video on the last row (cut to the width). A window of one
// row shows only the card.
void append_card_screen(std::string& out, const std::vector<std::string>& lines, std::size_t top,
                        TerminalSize window, std::string_view footer);

}  // namespace orvane::display

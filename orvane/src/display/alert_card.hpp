#pragma once

// The card of one alert: every field of the row, grouped and labelled, as lines for a window of
// a given width. A pure function of the row: no terminal, no clock. Every text that came from
// outside is made printable first, as the table's are, and every line fits the width in printed
// code points (a value wraps on its spaces under its label; a word wider than its room is cut).

#include "model/alert_row.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

struct CardOptions {
  // A link for the symbol: "{symbol}" in it stands for the percent-encoded symbol, and the
  // headline's symbol becomes an OSC 8 hyperlink to the result. Empty: no link.
  std::string_view symbol_url;
};

// The card's lines for a window `columns` wide, without line ends, into `lines` (emptied first).
void build_card(std::vector<std::string>& lines, const AlertRow& row, std::size_t columns,
                const CardOptions& options = {});

// `symbol` percent-encoded into `url_template` at each "{symbol}": every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") as %XX.
std::string symbol_link(std::string_view url_template, std::string_view symbol);

}  // namespace orvane::display

#pragma once

// Lists of symbols the trader types or configures: the watchlist and the filter of the table.
// Symbols compare without regard to ASCII case.

#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

// The comma-separated entries of `text`, each with its surrounding spaces removed; empty entries
// are left out.
std::vector<std::string> split_symbols(std::string_view text);

// Whether `symbol` is one of `symbols`.
bool listed(std::string_view symbol, const std::vector<std::string>& symbols);

// Whether `symbol` starts with one of `prefixes`.
bool starts_with_any(std::string_view symbol, const std::vector<std::string>& prefixes);

}  // namespace orvane::display

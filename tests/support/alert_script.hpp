#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// A complete Alert server message for `symbol`; with `size` it is padded, through a key that
// readers ignore, to exactly that many bytes.
std::string alert_message(std::string_view symbol, std::size_t size = 0);

// Whether `symbols` appear in the screen's table in this order, top to bottom.
bool drawn_in_order(const std::string& screen, const std::vector<std::string>& symbols);

}  // namespace orvane::test

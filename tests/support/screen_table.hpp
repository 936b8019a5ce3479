#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// The lines of the table on a captured screen: those between the column titles and the bottom
// border, alert lines, detail lines and empty framed lines alike.
std::vector<std::string> table_lines(const std::string& screen);

}  // namespace orvane::test

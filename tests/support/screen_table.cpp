/*
 * Cuts the table out of a screen dump by scanning for the title line and then the bottom-left
 * corner; without a title line the result is empty.
 */
#include "screen_table.hpp"

#include <sstream>

namespace orvane::test {

std::vector<std::string> table_lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("(ALRT)") != std::string::npos) {
      in_table = true;
    } else if (line.find("\u2514") != std::string::npos) {
      break;
    } else if (in_table) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace orvane::test

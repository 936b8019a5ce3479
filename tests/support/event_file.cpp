/*
 * Reads a tab-separated text file into rows of fields; a file that cannot be opened gives no rows.
 */
#include "event_file.hpp"

#include <fstream>

namespace orvane::test {

std::vector<std::vector<std::string>> event_rows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // The rest after the last tab: a line ending in a tab gets an empty last field, an empty line
    // one empty field.
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace orvane::test

/*
 * Expands the date sequences of a journal path, and tells whether a path has such a sequence; both
 * functions must recognise the same ones.
 */
#include "journal/journal_path.hpp"

#include <fmt/format.h>

namespace orvane {

std::string journal_path_for(std::string_view pattern, std::chrono::year_month_day date) {
  std::string path;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // There is no escape for a percent sign: in "%%d" the first one is copied and "%d" is still
    // replaced, giving "%27" on the 27th.
    if (pattern[i] == '%' && next == 'Y') {
      path += fmt::format("{:04}", static_cast<int>(date.year()));
    } else if (pattern[i] == '%' && next == 'm') {
      path += fmt::format("{:02}", static_cast<unsigned>(date.month()));
    } else if (pattern[i] == '%' && next == 'd') {
      path += fmt::format("{:02}", static_cast<unsigned>(date.day()));
    } else {
      path += pattern[i];
      continue;
    }
    ++i;
  }
  return path;
}

bool journal_path_is_daily(std::string_view pattern) {
  return pattern.find("%Y") != std::string_view::npos ||
         pattern.find("%m") != std::string_view::npos ||
         pattern.find("%d") != std::string_view::npos;
}

}  // namespace orvane

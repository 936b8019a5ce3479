/*
 * Checks the screen, the window title and the log of a terminal run that was fed text with control
 * sequences. Each condition is reported as a test failure with the screen or log attached, and the
 * results are also joined into the returned bool, so a caller can act on them.
 */
#include "hostile_text.hpp"

#include <gtest/gtest.h>

namespace orvane::test::hostile {

bool expect_terminal_unharmed(const TmuxSession& terminal, const std::string& title_before,
                              std::initializer_list<std::string_view> drawn) {
  bool held = true;
  const std::string screen = terminal.capture();
  const std::string title = terminal.pane_title();
  // Read before the texts arrived and after: both must be the terminal's own, not the sender's.
  const bool title_kept =
      title == title_before && title.find("PWNED") == std::string::npos && title != "T";
  EXPECT_TRUE(title_kept) << "title before: " << title_before << ", after: " << title << "\n"
                          << screen;
  held = held && title_kept;
  // The top border of the alerts table. Without it there is no part above to search, so the check
  // ends here.
  const std::size_t table = screen.find("\u250c\u2500 ALERTS ");
  EXPECT_NE(table, std::string::npos) << screen;
  if (table == std::string::npos) return false;
  const std::string above = screen.substr(0, table);
  for (const std::string_view legend :
       {"Orvane", "Alert Types:", "Quality Tiers:", "NEWS = Breaking News Keywords"}) {
    const bool shown = above.find(legend) != std::string::npos;
    EXPECT_TRUE(shown) << "the legend lost \"" << legend << "\"\n" << screen;
    held = held && shown;
  }
  for (const std::string_view text : drawn) {
    const bool shown = screen.find(text) != std::string::npos;
    EXPECT_TRUE(shown) << "not drawn: " << text << "\n" << screen;
    held = held && shown;
  }
  return held;
}

bool expect_log_unharmed(const std::string& log, std::string_view quoted) {
  const bool no_escape = log.find('\x1b') == std::string::npos;
  const bool no_bell = log.find('\x07') == std::string::npos;
  const bool escaped = log.find(quoted) != std::string::npos;
  EXPECT_TRUE(no_escape) << log;
  EXPECT_TRUE(no_bell) << log;
  EXPECT_TRUE(escaped) << "missing " << quoted << "\n" << log;
  return no_escape && no_bell && escaped;
}

}  // namespace orvane::test::hostile

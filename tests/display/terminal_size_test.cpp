// The block in terminals of every size: the same bytes as ever where it fits, fewer alerts where
// the window is short, lines cut at the edge where it is narrow, and a resize drawn in place.

#include "display/block_fit.hpp"
#include "display/text.hpp"
#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

struct FitCase {
  DisplayMode mode;
  std::size_t display_lines;
  std::size_t rows;
  std::size_t fitted;
};

// The block needs 4 frame lines, its table lines and the cursor's line below it.
constexpr FitCase FITS[] = {
    {DisplayMode::compact, 10, 15, 10},  {DisplayMode::compact, 10, 14, 9},
    {DisplayMode::compact, 10, 500, 10}, {DisplayMode::standard, 10, 25, 10},
    {DisplayMode::standard, 10, 24, 9},  {DisplayMode::standard, 10, 16, 5},
    {DisplayMode::standard, 1, 7, 1},    {DisplayMode::standard, 1, 6, 0},
    {DisplayMode::compact, 1, 6, 1},     {DisplayMode::compact, 1, 5, 0},
    {DisplayMode::compact, 3, 2, 0},     {DisplayMode::compact, 0, 30, 0},
};

TEST(BlockFit, DisplayLinesThatFitTheRows) {
  for (const FitCase& c : FITS) {
    EXPECT_EQ(display_lines_that_fit(c.display_lines, c.mode, c.rows), c.fitted)
        << display_mode_name(c.mode) << " " << c.display_lines << " lines in " << c.rows << " rows";
  }
}

struct CutCase {
  const char* name;
  std::string input;
  std::size_t columns;
  std::string output;
};

TEST(CutLines, KeepsEscapesAndLineEndsAndDropsPrintedTextPastTheEdge) {
  const std::vector<CutCase> cases = {
      {"fits", "abc\n", 3, "abc\n"},
      {"cut", "abcdef\n", 4, "abcd\n"},
      {"each line on its own", "abcdef\nxy\nuvwxyz", 3, "abc\nxy\nuvw"},
      {"colours kept after the edge", "\x1b[36mab\x1b[0mcd\x1b[2me\x1b[0m\n", 3,
       "\x1b[36mab\x1b[0mc\x1b[2m\x1b[0m\n"},
      {"cursor moves and erases kept", "\x1b[14A\r\x1b[K\nab\r\x1b[J", 1,
       "\x1b[14A\r\x1b[K\na\r\x1b[J"},
      {"code points, not bytes", "\u2502\u2500\u2500\u2518\n", 2, "\u2502\u2500\n"},
      {"bell counts for nothing",
       "\x07\x07"
       "abc",
       2,
       "\x07\x07"
       "ab"},
      {"zero columns", "ab\n", 0, "\n"},
      {"an escape cut off at the end stays whole", "ab\x1b[3", 1, "a\x1b[3"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "keep" + c.input;  // bytes before the start are never touched
    text::cut_lines(text, 4, c.columns);
    EXPECT_EQ(text, "keep" + c.output);
  }
}

// The alerts of the golden scenarios, given to a display of the given size.
using Scenario = std::function<void(AlertDisplay&)>;

std::string render_at(DisplayConfig config, std::optional<TerminalSize> size,
                      const Scenario& scenario) {
  DisplayRig rig(std::move(config));
  rig.display.resize(size);
  scenario(rig.display);
  return rig.out.events.at(rig.out.events.size() - 2);
}

void two_rows(AlertDisplay& display) {
  display.add_alert(bare_row("WXYZ"));
  display.add_alert(full_row("ABCD"));
}

void twelve_rows(AlertDisplay& display) {
  for (int i = 0; i < 12; ++i) display.add_alert(full_row("S" + std::to_string(i)));
}

// At 102 columns or more, with room for the block, not one byte changes.
TEST(SizedRender, WideAndTallEnoughDrawsTheSameBytes) {
  struct Case {
    DisplayMode mode;
    std::size_t lines;
    Scenario scenario;
  };
  const std::vector<Case> cases = {
      {DisplayMode::compact, 3, two_rows},
      {DisplayMode::standard, 1, two_rows},
      {DisplayMode::standard, 10, twelve_rows},
  };
  for (const Case& c : cases) {
    const DisplayConfig config = display_config(c.mode, c.lines);
    const std::string unsized = render_at(config, std::nullopt, c.scenario);
    for (const TerminalSize size :
         {TerminalSize{102, 25}, TerminalSize{102, 200}, TerminalSize{300, 100}}) {
      SCOPED_TRACE(std::string(display_mode_name(c.mode)) + " " + std::to_string(c.lines) +
                   " lines at " + std::to_string(size.columns) + "x" + std::to_string(size.rows));
      EXPECT_EQ(render_at(config, size, c.scenario), unsized);
    }
  }
  expect_same_text(
      fixture("compact_partial.txt"),
      visible(render_at(display_config(DisplayMode::compact, 3), TerminalSize{102, 8}, two_rows)));
}

std::vector<std::string> lines_of(const std::string& shown) {
  std::vector<std::string> lines;
  for (std::size_t i = 0;; ++i) {
    std::string line = line_of(shown, i);
    if (line.empty() && i > 0) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

// 110x16 with ten standard lines: five alerts of the twelve, the same frame and status.
TEST(SizedRender, ShortWindowDrawsFewerAlertsInTheSameFrame) {
  const DisplayConfig config = display_config(DisplayMode::standard, 10);
  const std::vector<std::string> full =
      lines_of(visible(render_at(config, std::nullopt, twelve_rows)));
  const std::vector<std::string> fitted =
      lines_of(visible(render_at(config, TerminalSize{110, 16}, twelve_rows)));
  ASSERT_EQ(full.size(), 24U);
  ASSERT_EQ(fitted.size(), 14U);
  EXPECT_EQ(fitted[0], "<up 14><line>");
  EXPECT_EQ(fitted[1], full[1]);  // top border
  EXPECT_EQ(fitted[2], full[2]);  // column titles
  for (std::size_t i = 3; i < 13; ++i) EXPECT_EQ(fitted[i], full[i]) << "line " << i;  // S11..S7
  EXPECT_EQ(fitted[13], full[23]);  // the status counts all twelve stored rows
  EXPECT_NE(fitted[13].find(" 12 alerts (standard) "), std::string::npos);
}

// The smallest useful window holds the frame and one alert; a smaller one the frame and the
// status only (drawn whole: there is nothing smaller to draw).
TEST(SizedRender, SmallestWindows) {
  struct Case {
    DisplayMode mode;
    std::size_t rows;
    std::size_t alerts_drawn;
  };
  for (const Case& c : {Case{DisplayMode::standard, 7, 1}, Case{DisplayMode::compact, 6, 1},
                        Case{DisplayMode::standard, 6, 0}, Case{DisplayMode::compact, 5, 0},
                        Case{DisplayMode::standard, 1, 0}}) {
    SCOPED_TRACE(std::string(display_mode_name(c.mode)) + " in " + std::to_string(c.rows));
    const std::vector<std::string> lines = lines_of(
        visible(render_at(display_config(c.mode, 3), TerminalSize{120, c.rows}, twelve_rows)));
    const std::size_t table_lines = c.alerts_drawn << static_cast<unsigned>(c.mode);
    ASSERT_EQ(lines.size(), table_lines + 4);
    EXPECT_EQ(lines[0], "<up " + std::to_string(table_lines + 4) + "><line>");
    EXPECT_NE(lines[1].find("ALERTS"), std::string::npos);
    EXPECT_NE(lines[2].find("SYMBOL"), std::string::npos);
    if (c.alerts_drawn > 0) {
      EXPECT_NE(lines[3].find("S11"), std::string::npos);
    }
    EXPECT_NE(lines.back().find(" 12 alerts ("), std::string::npos);
  }
}

std::string plain(std::string_view visible_line) {
  std::string text;
  while (!visible_line.empty()) {
    const std::size_t end = visible_line.find('>');
    if (visible_line.front() == '<' && end != std::string_view::npos) {
      visible_line.remove_prefix(end + 1);
    } else {
      text += visible_line.front();
      visible_line.remove_prefix(1);
    }
  }
  return text;
}

// Narrower than the fewest columns a row keeps (type, symbol, price, move, tier, news: 44 with
// the frame), each line keeps its first columns of the narrowest table, and its colours still end
// in a reset.
TEST(SizedRender, AWindowNarrowerThanTheNarrowestTableCutsEveryLineAtTheEdge) {
  for (const DisplayMode mode : {DisplayMode::compact, DisplayMode::standard}) {
    SCOPED_TRACE(display_mode_name(mode));
    const DisplayConfig config = display_config(mode, 3);
    const std::vector<std::string> narrowest =
        lines_of(visible(render_at(config, TerminalSize{44, 24}, two_rows)));
    const std::vector<std::string> cut =
        lines_of(visible(render_at(config, TerminalSize{30, 24}, two_rows)));
    ASSERT_EQ(cut.size(), narrowest.size());
    for (std::size_t i = 1; i < cut.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      EXPECT_EQ(screen_columns(narrowest[i]), 44U);
      EXPECT_EQ(screen_columns(cut[i]), 30U);
      EXPECT_EQ(plain(cut[i]), text::first_code_points(plain(narrowest[i]), 30));
      EXPECT_TRUE(cut[i].ends_with("<reset>")) << cut[i];
    }
  }
}

// From 101 columns down to the narrowest table, every line of the block is exactly as wide as the
// window: the frame closes at its last column.
TEST(SizedRender, TheFrameClosesAtTheWindowsLastColumn) {
  for (const DisplayMode mode : {DisplayMode::compact, DisplayMode::standard}) {
    for (std::size_t columns = 101; columns >= 44; --columns) {
      SCOPED_TRACE(std::string(display_mode_name(mode)) + " at " + std::to_string(columns));
      const std::vector<std::string> lines = lines_of(
          visible(render_at(display_config(mode, 3), TerminalSize{columns, 24}, two_rows)));
      for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(screen_columns(lines[i]), columns) << lines[i];
        ASSERT_TRUE(plain(lines[i]).ends_with(i == 1                  ? "\u2510"
                                              : i + 1 == lines.size() ? "\u2518"
                                                                      : "\u2502"))
            << lines[i];
      }
    }
  }
}

struct ResizeRig {
  explicit ResizeRig(DisplayMode mode, std::size_t lines, TerminalSize size)
      : rig(display_config(mode, lines)) {
    rig.display.resize(size);
    rig.display.print_header();
    twelve_rows(rig.display);
  }
  // The next redraw, as visible lines.
  std::vector<std::string> redraw() {
    rig.out.reset();
    rig.display.render();
    return lines_of(visible(rig.out.text()));
  }
  DisplayRig rig;
};

// Every resize: the terminal may have rewrapped the old lines, scrolled some away or pulled some
// back from its scrollback, so the next redraw starts at the window's top and blanks the rest of
// the window; the one after moves up by the new height alone.
TEST(Resize, RedrawsFromTheTopOfTheWindowOnceThenInPlace) {
  struct Step {
    TerminalSize size;
    std::size_t height;  // of the block drawn at that size
  };
  ResizeRig rig(DisplayMode::standard, 10, TerminalSize{120, 40});
  EXPECT_EQ(rig.redraw().front(), "<up 24><line>");
  std::size_t before = 24;
  for (const Step& step :
       {Step{{80, 40}, 24}, Step{{80, 16}, 14}, Step{{60, 9}, 8}, Step{{120, 40}, 24}}) {
    SCOPED_TRACE(std::to_string(step.size.columns) + "x" + std::to_string(step.size.rows));
    rig.rig.display.resize(step.size);
    std::vector<std::string> lines = rig.redraw();
    EXPECT_EQ(lines.front(), "<home><line>");
    ASSERT_EQ(lines.size(), step.height + 1);
    EXPECT_EQ(lines.back(), "<erase below>");
    lines = rig.redraw();
    EXPECT_EQ(lines.front(), "<up " + std::to_string(step.height) + "><line>");
    EXPECT_EQ(lines.size(), step.height);
    for (const std::string& line : lines) EXPECT_LE(screen_columns(line), step.size.columns);
    before = step.height;
  }
  rig.rig.display.resize(TerminalSize{120, 40});  // the same size again changes nothing
  EXPECT_EQ(rig.redraw().front(), "<up " + std::to_string(before) + "><line>");
}

// A size known before the header reserves only the lines of the fitted block, and the blanking at
// exit covers the block as last drawn.
TEST(Resize, HeaderAndClearUseTheFittedHeight) {
  DisplayRig rig(display_config(DisplayMode::standard, 10));
  rig.display.resize(TerminalSize{110, 16});
  EXPECT_EQ(rig.display.shown_lines(), 5U);
  EXPECT_EQ(rig.display.display_lines(), 10U);
  rig.display.print_header();
  EXPECT_EQ(rig.out.text(), std::string(14, '\n'));
  rig.display.add_alert(full_row());
  rig.out.reset();
  rig.display.clear();
  EXPECT_TRUE(rig.out.text().starts_with("\x1b[14A\r\x1b[K\n")) << visible(rig.out.text());
}

}  // namespace
}  // namespace orvane::test

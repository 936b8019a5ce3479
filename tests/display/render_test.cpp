// Whole redraws compared with the expected texts in tests/fixtures/display.

#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

// Every line of a block after the cursor move is 102 columns when every value fits.
void expect_framed_width(const std::string& shown) {
  // Index 0 holds the cursor move and a blank line, so checking starts at 1 and stops at the empty
  // string after the last newline. The width is 100 columns inside plus two borders.
  for (std::size_t i = 1;; ++i) {
    const std::string line = line_of(shown, i);
    if (line.empty()) break;
    EXPECT_EQ(screen_columns(line), 102U) << "line " << i + 1 << ": " << line;
  }
}

TEST(Render, CompactTablePartlyFilled) {
  DisplayRig rig(display_config(DisplayMode::compact, 3));
  rig.display.add_alert(bare_row("WXYZ"));
  rig.display.add_alert(full_row("ABCD"));
  // Each redraw leaves a write event and then a flush event, so the last frame is second from the
  // end; the first add_alert drew a frame too.
  const std::string shown = visible(rig.out.events.at(rig.out.events.size() - 2));
  expect_same_text(fixture("compact_partial.txt"), shown);
  expect_framed_width(shown);
}

TEST(Render, StandardTableWithNewsAndCompanyLines) {
  DisplayRig rig(display_config(DisplayMode::standard, 3));
  rig.display.add_alert(bare_row("WXYZ"));
  rig.display.add_alert(full_row("ABCD"));
  const std::vector<std::string> keywords = {"merger", "fda"};
  // Reset once both alerts are in, so that the one write below is the redraw made by apply_news.
  rig.out.reset();
  rig.display.apply_news("ABCD", "FDA approves Acme's new drug", "2026-02-27T14:20:00Z", keywords,
                         0.8F);
  ASSERT_EQ(rig.out.writes, 1);
  const std::string shown = visible(rig.out.text());
  expect_same_text(fixture("standard_partial.txt"), shown);
  expect_framed_width(shown);
}

// One drawn alert of two stored: no filler, the status still counts both.
TEST(Render, StandardTableFull) {
  DisplayRig rig(display_config(DisplayMode::standard, 1));
  rig.display.add_alert(bare_row("WXYZ"));
  rig.out.reset();
  rig.display.add_alert(full_row("ABCD"));
  const std::string shown = visible(rig.out.text());
  expect_same_text(fixture("standard_full.txt"), shown);
  expect_framed_width(shown);
}

TEST(Render, EmptyTableIsFillerOnly) {
  DisplayRig rig(display_config(DisplayMode::standard, 2));
  rig.display.render();
  const std::string shown = visible(rig.out.text());
  EXPECT_EQ(line_of(shown, 0), "<up 8><line>");
  // Two alerts of two lines each make four fillers, at indices 3 to 6, after the blank line and
  // two heading lines. The status border follows at 7.
  for (std::size_t i = 3; i < 7; ++i) {
    EXPECT_EQ(line_of(shown, i), "<line><cyan>\u2502" + std::string(100, ' ') + "\u2502<reset>");
  }
  EXPECT_NE(line_of(shown, 7).find(" 0 alerts (standard) "), std::string::npos);
  EXPECT_EQ(line_of(shown, 8), "");
  expect_framed_width(shown);
}

// Display lines 2 in standard mode with one stored row: two row lines, two fillers, height 8.
TEST(Render, StandardModeFillsPerTableLine) {
  DisplayRig rig(display_config(DisplayMode::standard, 2));
  rig.display.add_alert(full_row());
  const std::string shown = visible(rig.out.text());
  const std::string filler = "<line><cyan>\u2502" + std::string(100, ' ') + "\u2502<reset>";
  EXPECT_EQ(line_of(shown, 0), "<up 8><line>");
  // The alert's own line comes first with its company line directly below. The unused place for a
  // second alert becomes two fillers, which keeps the height at 2 * 2 + 4 = 8.
  EXPECT_NE(line_of(shown, 3).find("ABCD"), std::string::npos);
  EXPECT_NE(line_of(shown, 4).find("Acme Corp"), std::string::npos);
  EXPECT_EQ(line_of(shown, 5), filler);
  EXPECT_EQ(line_of(shown, 6), filler);
  EXPECT_NE(line_of(shown, 7).find("\u2514"), std::string::npos);
  EXPECT_EQ(rig.display.block_height(), 8U);
}

TEST(Render, EachRedrawIsOneWriteThenOneFlush) {
  DisplayRig rig(display_config(DisplayMode::standard, 10));
  for (int i = 0; i < 12; ++i) rig.display.add_alert(full_row("S" + std::to_string(i)));
  rig.out.reset();
  rig.display.render();
  ASSERT_EQ(rig.out.events.size(), 2U);
  EXPECT_EQ(rig.out.events[1], CaptureSink::FLUSH);
  // The closing newline leaves the cursor just below the block, where the next redraw's upward
  // move by the block height has to start.
  EXPECT_TRUE(rig.out.events[0].ends_with("\u2518\x1b[0m\n"));
  EXPECT_TRUE(rig.err.events.empty());
}

// The status clock is read at every redraw.
TEST(Render, StatusShowsTheClockAtRedraw) {
  DisplayConfig config = display_config(DisplayMode::compact, 1);
  CaptureSink out, err;
  // The clock steps one second per call, so :00 followed by :01 also shows that a redraw reads it
  // once. The hour drawn is one ahead of the 22 given to local_time.
  int second = 0;
  AlertDisplay display(config,
                       DisplayOutput{&out, &err, [&] { return local_time(22, 59, second++); }});
  display.render();
  display.render();
  // Frames sit at even indices because a flush follows each.
  EXPECT_NE(visible(out.events.at(0)).find(" 23:59:00 - 0 alerts (compact) "), std::string::npos);
  EXPECT_NE(visible(out.events.at(2)).find(" 23:59:01 - 0 alerts (compact) "), std::string::npos);
}

}  // namespace
}  // namespace orvane::test

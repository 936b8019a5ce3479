// The legend and the reserved block at start, the status border, and the blanking at exit.

#include "display/display_rows.hpp"
#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::test {
namespace {

// The legend in visible() form, each group on one line. The alert-types line takes 84 columns
// without its colour names, so this text stands unchanged only where the window is at least that
// wide.
constexpr std::string_view LEGEND =
    "<bold>Orvane<reset>\n"
    "<dim>Monitoring: tessaline.alerts.evaluated<reset>\n"
    "\n"
    "<dim>Alert Types:<reset>\n"
    "  <green>H<reset> HOD Break  <red>L<reset> LOD Break  <blue>V<reset> Vol Accel  "
    "<magenta>T<reset> Top Rev  <cyan>B<reset> Bot Rev  <yellow>S<reset> Squeeze  "
    "<yellow>M<reset> \u03bcSqueeze\n"
    "\n"
    "<dim>Quality Tiers:<reset>\n"
    "  <green>A<reset> High  <yellow>B<reset> Medium  <dim>C<reset> Low\n"
    "\n"
    "<dim>Columns:<reset>\n"
    "  RS = Reverse Split Date (if recent)\n"
    "  NEWS = Breaking News Keywords\n"
    "\n";

// The legend in a narrower window: each group breaks between its entries.
TEST(PrintHeader, TheLegendFitsTheWindowBreakingBetweenEntries) {
  // An empty types or tiers means that group keeps its single line from LEGEND. A filled one holds
  // the whole wrapped group, closing newline included.
  struct Case {
    std::size_t columns;
    std::string_view types;
    std::string_view tiers;
  };
  // At 80 columns the types line reaches 72 with Squeeze, and the last entry would make it 84, so
  // that entry moves down. At 60, Top Rev ends at 50 and Bot Rev would end at 61. At 20, two tiers
  // take 18 and the third would need 25.
  const Case cases[] = {
      {102, {}, {}},
      {80,
       "  <green>H<reset> HOD Break  <red>L<reset> LOD Break  <blue>V<reset> Vol Accel  "
       "<magenta>T<reset> Top Rev  <cyan>B<reset> Bot Rev  <yellow>S<reset> Squeeze\n"
       "  <yellow>M<reset> \u03bcSqueeze\n",
       {}},
      {60,
       "  <green>H<reset> HOD Break  <red>L<reset> LOD Break  <blue>V<reset> Vol Accel  "
       "<magenta>T<reset> Top Rev\n"
       "  <cyan>B<reset> Bot Rev  <yellow>S<reset> Squeeze  <yellow>M<reset> \u03bcSqueeze\n",
       {}},
      {20,
       "  <green>H<reset> HOD Break\n  <red>L<reset> LOD Break\n  <blue>V<reset> Vol Accel\n"
       "  <magenta>T<reset> Top Rev\n  <cyan>B<reset> Bot Rev\n  <yellow>S<reset> Squeeze\n"
       "  <yellow>M<reset> \u03bcSqueeze\n",
       "  <green>A<reset> High  <yellow>B<reset> Medium\n  <dim>C<reset> Low\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    DisplayRig rig(display_config(DisplayMode::compact, 3));
    rig.display.resize(TerminalSize{c.columns, 40});
    rig.display.print_header();
    std::string expected(LEGEND);
    // Only the first entry of each group is green, so this finds the start of the types line. The
    // replaced span includes the newline, because the replacement brings its own.
    const std::size_t types = expected.find("  <green>H");
    if (!c.types.empty()) {
      expected.replace(types, expected.find('\n', types) + 1 - types, c.types);
    }
    // Searched only after the types are replaced, since extra lines there shift this offset.
    const std::size_t tiers = expected.find("  <green>A");
    if (!c.tiers.empty()) {
      expected.replace(tiers, expected.find('\n', tiers) + 1 - tiers, c.tiers);
    }
    expect_same_text(expected, visible(rig.err.text()));
  }
}

struct HeightCase {
  DisplayMode mode;
  std::uint64_t lines;
  // Screen lines of the whole block: four besides the alerts, plus one per alert in compact mode
  // or two in standard, so 10 alerts give 14 or 24. With no alert lines the four remain.
  std::size_t height;
};

constexpr HeightCase HEIGHTS[] = {
    {DisplayMode::compact, 10, 14},
    {DisplayMode::standard, 10, 24},
    {DisplayMode::compact, 0, 4},
};

TEST(PrintHeader, LegendOnStandardErrorAndBlockNewlinesOnStandardOutput) {
  for (const HeightCase& c : HEIGHTS) {
    SCOPED_TRACE(std::string(display_mode_name(c.mode)) + " " + std::to_string(c.lines));
    DisplayRig rig(display_config(c.mode, c.lines));
    rig.display.print_header();
    expect_same_text(LEGEND, visible(rig.err.text()));
    EXPECT_EQ(rig.err.events.back(), CaptureSink::FLUSH);
    EXPECT_EQ(rig.out.text(), std::string(c.height, '\n'));
    EXPECT_EQ(rig.out.events.back(), CaptureSink::FLUSH);
  }
}

TEST(Clear, BlanksTheBlockAndReturnsToItsTop) {
  for (const HeightCase& c : HEIGHTS) {
    SCOPED_TRACE(std::string(display_mode_name(c.mode)) + " " + std::to_string(c.lines));
    DisplayRig rig(display_config(c.mode, c.lines));
    rig.display.add_alert(full_row());
    // Drops the redraw caused by add_alert, so that only the bytes of clear() are compared.
    rig.out.reset();
    rig.display.clear();
    // The cursor starts just below the block. Going up 14, for example, reaches its top, the 14
    // newlines bring the cursor back below, and the second move up leaves it at the top again.
    std::string expected = "\x1b[" + std::to_string(c.height) + "A\r";
    for (std::size_t i = 0; i < c.height; ++i) expected += "\x1b[K\n";
    expected += "\x1b[" + std::to_string(c.height) + "A\r";
    EXPECT_EQ(rig.out.text(), expected);
    // The joined text cannot show how it was split, so the count proves that the blanking went out
    // as a single write.
    ASSERT_EQ(rig.out.writes, 1);
    EXPECT_EQ(rig.out.events.back(), CaptureSink::FLUSH);
    EXPECT_TRUE(rig.err.events.empty());
  }
}

std::string border(std::string_view status) {
  std::string out;
  display::append_status_border(out, status, 100);
  return visible(out);
}

// Built in a loop because the rule character is several bytes long in UTF-8, which the
// count-and-char string constructor cannot repeat.
std::string rules(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "\u2500";
  return out;
}

// The width of 100 is the space between the corners. A status of 56 leaves 44, split 22 and 22;
// one of 57 leaves 43, split 21 and 22.
TEST(StatusBorder, CentresTheStatusWithTheOddRuleOnTheRight) {
  const std::string even = " 09:05:03 - 7 alerts (compact) - v0.9.47 (57977a94) - q ";
  ASSERT_EQ(even.size(), 56U);
  EXPECT_EQ(border(even), "<line><cyan>\u2514" + rules(22) + "<dim>" + even + "<cyan>" + rules(22) +
                              "\u2518<reset>");
  const std::string odd = " 09:05:03 - 7 alerts (standard) - v0.9.47 (57977a94) - q ";
  EXPECT_EQ(border(odd), "<line><cyan>\u2514" + rules(21) + "<dim>" + odd + "<cyan>" + rules(22) +
                             "\u2518<reset>");
}

TEST(StatusBorder, CountsCodePointsAndNeverGoesBelowZero) {
  // 98 letters and two 2-byte characters make 100 code points in 102 bytes, which fill the space
  // exactly and leave no rules.
  const std::string hundred = std::string(98, 's') + "\u03bc\u03bc";
  EXPECT_EQ(border(hundred), "<line><cyan>\u2514<dim>" + hundred + "<cyan>\u2518<reset>");
  // A status wider than the space is kept whole, with the corners directly against it.
  const std::string longer = std::string(130, 's');
  EXPECT_EQ(border(longer), "<line><cyan>\u2514<dim>" + longer + "<cyan>\u2518<reset>");
  // One column is left over, and it goes to the right.
  const std::string ninety_nine = std::string(99, 's');
  EXPECT_EQ(border(ninety_nine),
            "<line><cyan>\u2514<dim>" + ninety_nine + "<cyan>\u2500\u2518<reset>");
}

}  // namespace
}  // namespace orvane::test

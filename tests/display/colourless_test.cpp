// The display without colours: what a colourless sink takes out of a sequence and leaves, and a
// whole screen (legend, rows of every tier and type, news, a marked watchlist row) drawn through
// it: no colour left, every other sequence where it was.

#include "display/colourless.hpp"
#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

TEST(Colourless, ColoursGoAndEverythingElseStays) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[92mA\x1b[0m", "A\x1b[0m"},
      {"\x1b[36m\xe2\x94\x82\x1b[0m", "\xe2\x94\x82\x1b[0m"},
      {"\x1b[1mB\x1b[2mD\x1b[7mR\x1b[27m", "\x1b[1mB\x1b[2mD\x1b[7mR\x1b[27m"},
      {"\x1b[1;31mX", "\x1b[1mX"},
      {"\x1b[31;1;44mX", "\x1b[1mX"},
      {"\x1b[0;32m", "\x1b[0m"},
      {"\x1b[;32m", "\x1b[m"},
      {"\x1b[m\x1b[0m", "\x1b[m\x1b[0m"},
      {"\x1b[38;5;208mX\x1b[39m", "X"},
      {"\x1b[1;38;2;10;20;30;4mX", "\x1b[1;4mX"},
      {"\x1b[48;5;17;2mX", "\x1b[2mX"},
      {"\x1b[38:5:208mX", "X"},
      {"\x1b[58;5;1;4mU", "\x1b[4mU"},
      {"\x1b[97m\x1b[107m\x1b[30m\x1b[49m", ""},
      {"\x1b[12A\r\x1b[K\x1b[J\x1b[H\x1b[?7l", "\x1b[12A\r\x1b[K\x1b[J\x1b[H\x1b[?7l"},
      {"plain text, no escapes", "plain text, no escapes"},
      {"cut \x1b[3", "cut \x1b[3"},
      {"\x1b]0;title\x07", "\x1b]0;title\x07"},
  };
  for (const auto& [drawn, shown] : cases) {
    std::string out;
    display::append_without_colours(out, drawn);
    EXPECT_EQ(visible(out), visible(shown)) << visible(drawn);
  }
}

TEST(Colourless, NeverAndNoColorTurnColoursOff) {
  EXPECT_TRUE(display::colours_wanted(ColorWhen::automatic, nullptr));
  EXPECT_TRUE(display::colours_wanted(ColorWhen::automatic, ""));
  EXPECT_FALSE(display::colours_wanted(ColorWhen::automatic, "1"));
  EXPECT_FALSE(display::colours_wanted(ColorWhen::automatic, "0"));  // any value counts
  EXPECT_TRUE(display::colours_wanted(ColorWhen::always, "1"));
  EXPECT_FALSE(display::colours_wanted(ColorWhen::never, nullptr));
}

// The SGR sequences of `text` that set a colour, each one parameter long as the display writes
// them.
std::vector<std::string> colour_sequences(const std::string& text) {
  static const std::regex colour("\x1b\\[(3[0-9]|4[0-9]|9[0-7]|10[0-7])m");
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), colour), end; it != end; ++it) {
    found.push_back(it->str());
  }
  return found;
}

TEST(Colourless, AWholeScreenKeepsItsLayoutWithoutAnyColour) {
  CaptureSink coloured_out, coloured_err, plain_out, plain_err;
  display::ColourlessSink colourless_out(plain_out), colourless_err(plain_err);
  DisplayConfig config = display_config(DisplayMode::standard, 9);
  config.watchlist = {"MARK"};
  const auto clock = [] { return local_time(8, 5, 3); };
  AlertDisplay coloured(config, DisplayOutput{&coloured_out, &coloured_err, clock});
  AlertDisplay plain(config, DisplayOutput{&colourless_out, &colourless_err, clock});
  const std::vector<std::string> keywords{"merger"};
  for (AlertDisplay* display : {&coloured, &plain}) {
    display->print_header();
    for (std::size_t type = 0; type < std::size(ALERT_TYPES); ++type) {
      AlertRow row = full_row("T" + std::to_string(type));
      row.alert_type = static_cast<AlertType>(type);
      row.tier = static_cast<QualityTier>(type % 3);
      display->add_alert(std::move(row));
    }
    display->add_alert(full_row("MARK"));
    display->add_alert(bare_row("BARE"));
    display->apply_news("MARK", "Deal", "2026-02-27T14:20:00Z", keywords, 0.8F);
  }
  ASSERT_FALSE(colour_sequences(coloured_out.text()).empty());
  ASSERT_FALSE(colour_sequences(coloured_err.text()).empty());
  for (const CaptureSink* sink : {&plain_out, &plain_err}) {
    EXPECT_EQ(colour_sequences(sink->text()), std::vector<std::string>{}) << visible(sink->text());
  }
  // The same writes, each the coloured one with its colour sequences removed: the cursor moves,
  // line clearing, bold, dim and reverse video all stay where they were.
  const std::regex colour("\x1b\\[(3[0-9]|4[0-9]|9[0-7]|10[0-7])m");
  for (const auto& [from, to] :
       {std::pair{&coloured_out, &plain_out}, {&coloured_err, &plain_err}}) {
    ASSERT_EQ(from->events.size(), to->events.size());
    for (std::size_t i = 0; i < from->events.size(); ++i) {
      expect_same_text(visible(std::regex_replace(from->events[i], colour, "")),
                       visible(to->events[i]));
    }
  }
  const std::string last = plain_out.events.at(plain_out.events.size() - 2);
  EXPECT_NE(last.find("\x1b[7mMARK\x1b[27m"), std::string::npos) << visible(last);
  EXPECT_NE(last.find("\x1b[2m"), std::string::npos);
  EXPECT_NE(plain_err.text().find("\x1b[1mOrvane\x1b[0m"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test

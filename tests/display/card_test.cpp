// An alert's card: its lines for a full alert and for one with nothing optional (golden
// fixtures at 100 and 60 columns), wrapping at any width without losing a word, outside text
// made printable, the symbol's link; and the card on the display's alternate screen while alerts
// keep arriving.

#include "display/alert_card.hpp"
#include "display/colourless.hpp"
#include "display/text.hpp"
#include "display_fixture.hpp"
#include "util/outside_text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Every field filled, with a reasoning line and a headline longer than any window's line.
AlertRow card_row(std::string symbol = "AQST") {
  AlertRow row = full_row(std::move(symbol));
  row.move_amount = 0.42;
  row.details = "Lvl: $12.08";
  row.float_shares = 12'300'000;
  row.short_percent = 15.2;
  row.reverse_split_date = UtcTime{std::chrono::sys_days{std::chrono::year{2025} / 11 / 3}};
  row.market_cap_display = "$153.8M";
  row.recommendation = TradeRecommendation::TAKE;
  row.confidence_score = 0.87;
  row.historical_win_rate = 0.625;
  row.sample_size = 143;
  row.reasoning = {
      "Volume 4.2x the 20-day average in the first minute of the break, well above the level "
      "that preceded follow-through in past cases",
      "Float under 15M", "Sector momentum positive"};
  row.reversal_signals = {"Upper wick over 40% of the bar"};
  row.breaking_news_keywords = {"fda", "approval"};
  row.has_breaking_news = true;
  row.news_sentiment = 0.82F;
  row.latest_news_ts = "2026-02-27T14:20:11+00:00";
  row.news_headline =
      "Acme Corp receives FDA approval for its lead candidate after a priority review; shares "
      "were halted pending the news";
  row.subscription_type = "premium";
  row.break_count = 3;
  row.acceleration_ratio = 1.85;
  row.break_velocity = 2.0;
  row.move_from_close = 7.31;
  return row;
}

std::string visible_card(const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) shown += visible(line) + "\n";
  return shown;
}

// Columns a line takes on the screen: its links' addresses take none.
std::size_t printed_columns(const std::string& line) {
  static const std::regex links("\x1b\\]8;[^\x1b]*\x1b\\\\");
  return screen_columns(visible(std::regex_replace(line, links, "")));
}

std::vector<std::string> card_of(const AlertRow& row, std::size_t columns,
                                 const display::CardOptions& options = {}) {
  std::vector<std::string> lines;
  display::build_card(lines, row, columns, options);
  return lines;
}

struct GoldenCase {
  const char* name;
  bool full;
  std::size_t columns;
  const char* fixture;
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
  *out << c.name;
}

class CardLines : public testing::TestWithParam<GoldenCase> {};

TEST_P(CardLines, MatchTheFixture) {
  const GoldenCase& c = GetParam();
  const AlertRow row = c.full ? card_row() : bare_row();
  expect_same_text(fixture(c.fixture), visible_card(card_of(row, c.columns)));
}

INSTANTIATE_TEST_SUITE_P(Card, CardLines,
                         testing::Values(GoldenCase{"Full100", true, 100, "card_full_100.txt"},
                                         GoldenCase{"Full60", true, 60, "card_full_60.txt"},
                                         GoldenCase{"Bare100", false, 100, "card_bare_100.txt"},
                                         GoldenCase{"Bare60", false, 60, "card_bare_60.txt"}),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                           return param.param.name;
                         });

// The printed text of the card, colours and frame names taken out, lines joined by spaces.
std::string printed_words(const std::vector<std::string>& lines) {
  static const std::regex names("<[^>]*>");
  std::string all;
  for (const std::string& line : lines) all += std::regex_replace(visible(line), names, "") + " ";
  return all;
}

// At every width each line fits; where a word fits a line, every word of the long texts is on
// the card whole and in order.
TEST(Card, FitsEveryWidthAndKeepsEveryWord) {
  const AlertRow row = card_row();
  for (const std::size_t columns : {100U, 80U, 60U, 45U, 36U, 30U, 20U, 8U, 1U}) {
    const std::vector<std::string> lines = card_of(row, columns);
    for (const std::string& line : lines) {
      EXPECT_LE(printed_columns(line), columns) << columns << ": " << visible(line);
    }
    if (columns < 30) continue;
    std::string words = printed_words(lines);
    for (const std::string& text : {row.reasoning[0], *row.news_headline}) {
      std::istringstream split(text);
      std::size_t at = 0;
      for (std::string word; split >> word;) {
        const std::size_t found = words.find(" " + word + " ", at);
        ASSERT_NE(found, std::string::npos) << columns << " columns lost \"" << word << "\"";
        at = found + word.size();
      }
    }
  }
}

// Text from the feed reaches the card only printable; the colours and the link are the card's
// own sequences.
TEST(Card, OutsideTextIsMadePrintable) {
  AlertRow row = card_row("A\x1b[2J");
  row.reasoning = {"set \x1b]0;pwned\x07 title",
                   "C1 \xC2\x9B"
                   "31m red"};
  row.news_headline = "\x1b]52;c;cHduZWQ=\x07";
  const std::vector<std::string> lines =
      card_of(row, 100, {.symbol_url = "https://charts.example/{symbol}"});
  const std::string all = fmt::format("{}", fmt::join(lines, "\n"));
  EXPECT_EQ(all.find('\x07'), std::string::npos);
  EXPECT_EQ(all.find("\x1b]0"), std::string::npos);
  EXPECT_EQ(all.find("\x1b]52"), std::string::npos);
  EXPECT_EQ(all.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(all.find("\xC2\x9B"), std::string::npos);
  EXPECT_NE(all.find("set \xEF\xBF\xBD]0;pwned\xEF\xBF\xBD title"), std::string::npos);
  EXPECT_NE(all.find("\x1b]8;;https://charts.example/A%1B%5B2J\x1b\\"), std::string::npos);
  EXPECT_NE(all.find("A\xEF\xBF\xBD[2J"), std::string::npos);
}

TEST(Card, TheSymbolLinksToItsPageWhenAskedTo) {
  EXPECT_EQ(display::symbol_link("https://charts.example/{symbol}?s={symbol}", "BRK.B/\u00e9 x"),
            "https://charts.example/BRK.B%2F%C3%A9%20x?s=BRK.B%2F%C3%A9%20x");
  EXPECT_EQ(display::symbol_link("https://charts.example/", "AQST"), "https://charts.example/");

  const std::string linked =
      card_of(card_row(), 100, {.symbol_url = "https://charts.example/{symbol}"}).front();
  EXPECT_TRUE(linked.starts_with("\x1b]8;;https://charts.example/AQST\x1b\\\x1b[1m\x1b[92mAQST"))
      << visible(linked);
  EXPECT_NE(linked.find("AQST\x1b[0m\x1b]8;;\x1b\\"), std::string::npos) << visible(linked);
  // The link takes no columns: a window just wide enough still shows the headline whole.
  const std::string plain = card_of(card_row(), 100).front();
  const std::size_t width = printed_columns(plain);
  const std::string narrow =
      card_of(card_row(), width, {.symbol_url = "https://charts.example/{symbol}"}).front();
  EXPECT_EQ(printed_columns(narrow), width) << visible(narrow);
  // No link by default.
  EXPECT_EQ(plain.find("\x1b]8"), std::string::npos);
}

// The card on the display: the title of the frame last written.
std::string last_write(const CaptureSink& sink) {
  for (auto event = sink.events.rbegin(); event != sink.events.rend(); ++event) {
    if (*event != CaptureSink::FLUSH) return *event;
  }
  return {};
}

// The symbol the card's headline shows; empty when the frame is no card.
std::string card_symbol(const std::string& frame) {
  static const std::regex headline(R"(<row 1>(<esc>\]8;;[^<]*<esc>\\)?<bold><\w+>(\S+?)<reset>)");
  std::smatch match;
  const std::string shown = visible(frame);
  return std::regex_search(shown, match, headline) ? match[2].str() : std::string();
}

// The footer's text, without its padding.
std::string footer(const std::string& frame) {
  static const std::regex last(R"(<reverse> ([^<]*?) *(<reset>)?$)");
  std::smatch match;
  const std::string shown = visible(frame);
  return std::regex_search(shown, match, last) ? match[1].str() : std::string();
}

struct CardRig : DisplayRig {
  explicit CardRig(std::uint64_t max_alerts = 100, bool audio = false)
      : DisplayRig(display_config(DisplayMode::compact, 3, max_alerts, "C", audio)) {
    display.resize(TerminalSize{100, 30});
    display.print_header();
  }
  void add(int first, int last) {
    for (int i = first; i <= last; ++i) display.add_alert(card_row(fmt::format("S{:02}", i)));
  }
};

// The card replaces the table on the alternate screen; alerts still arrive, ring and count, and
// the card stays on its alert.
TEST(CardOnTheDisplay, StaysOnItsAlertWhileAlertsArriveAndRing) {
  CardRig rig(100, true);
  rig.add(1, 5);
  ASSERT_TRUE(rig.display.table().open_card());
  rig.out.reset();
  rig.display.render();
  const std::string opened = last_write(rig.out);
  EXPECT_TRUE(visible(opened).starts_with("<alternate screen><row 1>")) << visible(opened);
  EXPECT_EQ(card_symbol(opened), "S05");
  EXPECT_EQ(opened.find("ALERTS"), std::string::npos);
  EXPECT_TRUE(footer(opened).starts_with("1 of 5 - lines 1-29 of ")) << footer(opened);

  rig.add(6, 7);
  const std::string later = last_write(rig.out);
  EXPECT_TRUE(visible(later).starts_with("<bell><row 1>")) << "rings, and enters the screen once";
  EXPECT_EQ(card_symbol(later), "S05");
  EXPECT_TRUE(footer(later).starts_with("3 of 7 - ")) << footer(later);
  EXPECT_EQ(rig.display.alerts().size(), 7U);
}

// Closing the card leaves the alternate screen, and the table comes back as it would have been
// without the card; clearing at exit with the card open leaves the alternate screen first.
TEST(CardOnTheDisplay, ClosingGivesBackTheTableAsItWas) {
  CardRig with_card;
  CardRig without;
  with_card.add(1, 5);
  without.add(1, 5);
  ASSERT_TRUE(with_card.display.table().open_card());
  with_card.display.render();
  with_card.add(6, 6);
  without.add(6, 6);
  with_card.out.reset();
  with_card.display.close_card();
  with_card.display.render();
  ASSERT_EQ(with_card.out.writes, 2);
  EXPECT_EQ(with_card.out.events.front(), "\x1b[?1049l");
  without.display.render();
  EXPECT_EQ(last_write(with_card.out), last_write(without.out));
  EXPECT_FALSE(with_card.display.table().view().paused);

  ASSERT_TRUE(with_card.display.table().open_card());
  with_card.display.render();
  with_card.out.reset();
  with_card.display.clear();
  EXPECT_TRUE(with_card.out.text().starts_with("\x1b[?1049l\x1b["))
      << visible(with_card.out.text());
  EXPECT_EQ(with_card.display.table().card(), nullptr);
}

// A card whose alert the list lets go stays readable; the next newer one is the oldest kept.
TEST(CardOnTheDisplay, ACardWhoseAlertIsTrimmedStaysReadable) {
  CardRig rig(3);
  rig.add(1, 3);
  rig.display.table().select_place(2);
  ASSERT_TRUE(rig.display.table().open_card());
  rig.add(4, 6);
  const std::string frame = last_write(rig.out);
  EXPECT_EQ(card_symbol(frame), "S01");
  EXPECT_TRUE(footer(frame).starts_with("no longer kept - ")) << footer(frame);
  rig.display.table().step_card(true);
  rig.display.render();
  EXPECT_EQ(card_symbol(last_write(rig.out)), "S01") << "nothing is older";
  rig.display.table().step_card(false);
  rig.display.render();
  EXPECT_EQ(card_symbol(last_write(rig.out)), "S04");
  EXPECT_TRUE(footer(last_write(rig.out)).starts_with("3 of 3 - ")) << footer(last_write(rig.out));
}

// The card scrolls within its length, and the colourless sink takes its colours as it does the
// table's.
TEST(CardOnTheDisplay, ScrollsWithinItsLengthAndLosesItsColoursWhenAsked) {
  CaptureSink out;
  CaptureSink err;
  display::ColourlessSink colourless(out);
  AlertDisplay shown(display_config(DisplayMode::compact, 3),
                     DisplayOutput{&colourless, &err, [] { return local_time(8, 5, 3); }});
  shown.resize(TerminalSize{60, 12});
  shown.add_alert(card_row());
  ASSERT_TRUE(shown.table().open_card());
  shown.render();
  const std::size_t lines = card_of(card_row(), 60).size();
  ASSERT_GT(lines, 11U);
  shown.scroll_card(1000);
  shown.render();
  EXPECT_TRUE(
      footer(last_write(out))
          .starts_with(fmt::format("1 of 1 - lines {}-{} of {} - ", lines - 10, lines, lines)))
      << footer(last_write(out));
  shown.scroll_card(-3);
  shown.render();
  EXPECT_NE(footer(last_write(out)).find(fmt::format("lines {}-", lines - 13)), std::string::npos)
      << footer(last_write(out));
  const std::string frame = last_write(out);
  for (const char* colour : {"\x1b[92m", "\x1b[93m", "\x1b[91m", "\x1b[36m"}) {
    EXPECT_EQ(frame.find(colour), std::string::npos) << visible(colour);
  }
  EXPECT_NE(frame.find("\x1b[7m"), std::string::npos) << "reverse video is no colour";
}

}  // namespace
}  // namespace orvane::test

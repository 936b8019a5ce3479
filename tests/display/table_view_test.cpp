// The table the trader drives: key sequences against a stream of alerts, and what the table
// shows afterwards. Rows are named S01, S02, ... in the order they arrive.

#include "display/text.hpp"
#include "display_fixture.hpp"
#include "session/view_keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using Code = KeyEvent::Code;

struct Outcome {
  bool quit = false;
};

// Plays `script` on the display: "+3..7" adds the tier-A rows S03 to S07 ("+3..7C": tier C),
// "<up>", "<down>", "<left>", "<right>", "<pgup>", "<pgdn>", "<home>", "<end>", "<enter>", "<esc>",
// "<bs>", "<space>"
// and "<ctrl-c>" press those keys, and any other character presses itself. Every
// key that asks for a redraw gets one, as in the main loop.
Outcome play(AlertDisplay& display, const std::string& script) {
  static const std::map<std::string, KeyEvent> named = {
      {"<up>", {Code::up}},
      {"<down>", {Code::down}},
      {"<pgup>", {Code::page_up}},
      {"<pgdn>", {Code::page_down}},
      {"<home>", {Code::home}},
      {"<left>", {Code::left}},
      {"<right>", {Code::right}},
      {"<end>", {Code::end}},
      {"<enter>", {Code::enter}},
      {"<esc>", {Code::escape}},
      {"<bs>", {Code::backspace}},
      {"<space>", {Code::character, U' '}},
      {"<ctrl-c>", {Code::character, U'c', true}},
  };
  static const std::regex adding(R"(\+(\d+)\.\.(\d+)([ABC]?))");
  Outcome outcome;
  std::istringstream words(script);
  for (std::string word; words >> word;) {
    std::smatch match;
    std::vector<KeyEvent> keys;
    if (std::regex_match(word, match, adding)) {
      const char tier = match[3].length() > 0 ? match[3].str()[0] : 'A';
      for (int i = std::stoi(match[1]); i <= std::stoi(match[2]); ++i) {
        AlertRow row = full_row(fmt::format("S{:02}", i));
        row.tier = tier == 'A' ? QualityTier::A : tier == 'B' ? QualityTier::B : QualityTier::C;
        display.add_alert(std::move(row));
      }
      continue;
    }
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t close = word.find('>', at);
      if (word[at] == '<' && close != std::string::npos &&
          named.contains(word.substr(at, close - at + 1))) {
        keys.push_back(named.at(word.substr(at, close - at + 1)));
        at = close + 1;
      } else {
        keys.push_back(KeyEvent{Code::character, static_cast<char32_t>(word[at++])});
      }
    }
    for (const KeyEvent& key : keys) {
      const KeyAction action = apply_key(display, key);
      if (action == KeyAction::quit) outcome.quit = true;
      if (action == KeyAction::redraw) display.render();
    }
  }
  display.render();
  return outcome;
}

// The frame last written.
std::string last_frame(const CaptureSink& sink) {
  for (auto event = sink.events.rbegin(); event != sink.events.rend(); ++event) {
    if (*event != CaptureSink::FLUSH) return *event;
  }
  return {};
}

// The symbols of the alert lines drawn, top to bottom.
std::vector<std::string> drawn_symbols(const std::string& frame) {
  static const std::regex symbol(R"(\b(S\d\d)\b)");
  std::vector<std::string> symbols;
  std::istringstream lines(visible(frame));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (line.find("(1") != std::string::npos && std::regex_search(line, match, symbol)) {
      symbols.push_back(match[1]);
    }
  }
  return symbols;
}

// The symbol of the row the cursor is on (its bold ">" after the frame); empty when none is.
std::string selected_symbol(const std::string& frame) {
  static const std::regex symbol(R"(\b(S\d\d)\b)");
  std::istringstream lines(visible(frame));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (line.find("<bold>><reset>") != std::string::npos &&
        std::regex_search(line, match, symbol)) {
      return match[1];
    }
  }
  return {};
}

// The status text of the bottom border, without its fill.
std::string status_of(const std::string& frame) {
  const std::string shown = visible(frame);
  const std::size_t start = shown.rfind("<dim>");
  const std::size_t end = shown.rfind("<cyan>");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return shown.substr(start + 5, end - start - 5);
}

// The view's part of the status: what stands between the time and the count.
std::string view_part(const std::string& status) {
  static const std::regex parts(R"(^ \d\d:\d\d:\d\d - (.*) - \d+ alerts )");
  std::smatch match;
  return std::regex_search(status, match, parts) ? match[1].str() : std::string();
}

struct ViewCase {
  const char* name;
  std::string script;
  std::vector<std::string> drawn;
  std::string view_status;  // empty: the status of a table nobody drives
  bool quits = false;
  std::uint64_t max_alerts = 100;
  std::vector<std::string> watchlist = {};
};

void PrintTo(const ViewCase& c, std::ostream* out) {
  *out << c.name;
}

class KeySequences : public testing::TestWithParam<ViewCase> {};

TEST_P(KeySequences, ShowTheRowsAndStatusAsked) {
  const ViewCase& c = GetParam();
  DisplayConfig config = display_config(DisplayMode::compact, 3, c.max_alerts);
  config.watchlist = c.watchlist;
  DisplayRig rig(config);
  const Outcome outcome = play(rig.display, c.script);
  const std::string frame = last_frame(rig.out);
  EXPECT_EQ(drawn_symbols(frame), c.drawn) << visible(frame);
  EXPECT_EQ(view_part(status_of(frame)), c.view_status) << status_of(frame);
  EXPECT_EQ(outcome.quit, c.quits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeySequences,
    testing::Values(
        ViewCase{"NoKeyNewestFirst", "+1..5", {"S05", "S04", "S03"}, ""},
        ViewCase{"PauseHoldsTheRowsWhileAlertsArrive",
                 "+1..10 p +11..15",
                 {"S10", "S09", "S08"},
                 "paused, 5 new, 6-8 of 15"},
        ViewCase{"ResumeShowsTheNewest", "+1..10 p +11..15 p", {"S15", "S14", "S13"}, ""},
        ViewCase{"SpacePausesAndGFollows", "+1..10 <space> +11..11 g", {"S11", "S10", "S09"}, ""},
        ViewCase{"EndShowsTheOldest",
                 "+1..7 <end> +8..9",
                 {"S03", "S02", "S01"},
                 "paused, 2 new, 7-9 of 9"},
        ViewCase{"GToo", "+1..7 G", {"S03", "S02", "S01"}, "paused, 0 new, 5-7 of 7"},
        ViewCase{"HomeFollowsAgain", "+1..7 <end> +8..9 <home>", {"S09", "S08", "S07"}, ""},
        ViewCase{"TrimmingAShownRowShowsTheOldestKept",
                 "+1..5 <end> +6..7",
                 {"S05", "S04", "S03"},
                 "paused, 2 new, 3-5 of 5",
                 false,
                 5},
        ViewCase{
            "FilterByPrefixes", "+1..12 /s05,s1<enter>", {"S12", "S11", "S10"}, "filter s05,s1"},
        ViewCase{"FilterScrolls",
                 "+1..12 /s05,s1<enter> <end>",
                 {"S11", "S10", "S05"},
                 "paused, 0 new, 2-4 of 4, filter s05,s1"},
        ViewCase{"BackspaceEditsTheFilter", "+1..12 /s12<bs>0<enter>", {"S10"}, "filter s10"},
        ViewCase{
            "AnEmptyEnterClearsTheFilter", "+1..5 /s01<enter> /<enter>", {"S05", "S04", "S03"}, ""},
        ViewCase{"EscapeClosesThePromptAndQIsTyped", "+1..5 /q<esc>", {"S05", "S04", "S03"}, ""},
        ViewCase{"QTypedIntoThePromptFilters", "+1..5 /q<enter>", {}, "filter q"},
        ViewCase{"CtrlCQuitsFromThePrompt", "+1..5 /ab<ctrl-c>", {"S05", "S04", "S03"}, "", true},
        ViewCase{"TierKeyHidesCThenB", "+1..2 +3..4B +5..6C t", {"S04", "S03", "S02"}, "tiers A-B"},
        ViewCase{"TierKeyAOnly", "+1..2 +3..4B +5..6C t t", {"S02", "S01"}, "tier A"},
        ViewCase{"TierKeyBackToC", "+1..2 +3..4B +5..6C t t t", {"S06", "S05", "S04"}, ""},
        ViewCase{"TierKeyFiltersWhatIsAdded", "t +1..3C t t", {}, ""},
        ViewCase{
            "WatchlistOnly", "+1..5 w", {"S04", "S02"}, "watchlist", false, 100, {"S02", "s04"}},
        ViewCase{"WatchlistKeyWithoutWatchlistDoesNothing", "+1..5 w", {"S05", "S04", "S03"}, ""},
        ViewCase{"HelpTakesTheRows", "+1..5 ?", {}, ""},
        ViewCase{"AnyKeyClosesHelpAndDoesNothingElse", "+1..5 ? p", {"S05", "S04", "S03"}, ""},
        ViewCase{"QQuitsFromHelp", "+1..5 ? q", {}, "", true},
        ViewCase{"EscapeQuitsWhenPaused",
                 "+1..5 p <esc>",
                 {"S05", "S04", "S03"},
                 "paused, 0 new, 1-3 of 5",
                 true},
        ViewCase{"QQuitsWhenScrolled",
                 "+1..5 j j j j Q",
                 {"S04", "S03", "S02"},
                 "paused, 0 new, 2-4 of 5",
                 true},
        ViewCase{
            "UnknownKeysChangeNothing", "+1..5 x z 1 <enter> <bs>", {"S05", "S04", "S03"}, ""}),
    [](const testing::TestParamInfo<ViewCase>& param) { return param.param.name; });

// The row cursor: Up/k and Down/j a row up (newer) or down (older), the page keys a page, End
// the oldest; the view scrolls only at its edges. The selection is an alert: it stays on it while
// alerts arrive and falls to the oldest kept when the list lets it go.
struct CursorCase {
  const char* name;
  std::string script;
  std::vector<std::string> drawn;
  std::string view_status;
  std::string selected;  // empty: no row selected
  std::uint64_t max_alerts = 100;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
  *out << c.name;
}

class RowCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(RowCursor, SelectsTheRowAsked) {
  const CursorCase& c = GetParam();
  DisplayRig rig(display_config(DisplayMode::compact, 3, c.max_alerts));
  play(rig.display, c.script);
  const std::string frame = last_frame(rig.out);
  EXPECT_EQ(drawn_symbols(frame), c.drawn) << visible(frame);
  EXPECT_EQ(view_part(status_of(frame)), c.view_status) << status_of(frame);
  EXPECT_EQ(selected_symbol(frame), c.selected) << visible(frame);
}

const std::vector<std::string> NEWEST_THREE{"S10", "S09", "S08"};

INSTANTIATE_TEST_SUITE_P(
    Table, RowCursor,
    testing::Values(
        CursorCase{"DownSelectsTheNewestAndPauses", "+1..10 <down>", NEWEST_THREE,
                   "paused, 0 new, 1-3 of 10", "S10"},
        CursorCase{"UpWhileFollowingSelectsTheNewestToo", "+1..10 k", NEWEST_THREE,
                   "paused, 0 new, 1-3 of 10", "S10"},
        CursorCase{"DownGoesToTheRowBelow", "+1..10 j j", NEWEST_THREE, "paused, 0 new, 1-3 of 10",
                   "S09"},
        CursorCase{"TheViewScrollsAtTheLowerEdge",
                   "+1..10 j j j j",
                   {"S09", "S08", "S07"},
                   "paused, 0 new, 2-4 of 10",
                   "S07"},
        CursorCase{"TheViewScrollsAtTheUpperEdge",
                   "+1..10 j j j j j k k k",
                   {"S09", "S08", "S07"},
                   "paused, 0 new, 2-4 of 10",
                   "S09"},
        CursorCase{"UpStopsAtTheNewest", "+1..10 j <down> <up> <up> <up>", NEWEST_THREE,
                   "paused, 0 new, 1-3 of 10", "S10"},
        CursorCase{"PageDownGoesAPageOlder",
                   "+1..20 <pgdn> <pgdn>",
                   {"S16", "S15", "S14"},
                   "paused, 0 new, 5-7 of 20",
                   "S14"},
        CursorCase{"PageUpGoesAPageNewer",
                   "+1..20 <pgdn> <pgdn> <pgup>",
                   {"S17", "S16", "S15"},
                   "paused, 0 new, 4-6 of 20",
                   "S17"},
        CursorCase{"PageDownStopsAtTheOldest",
                   "+1..7 <pgdn> <pgdn> <pgdn>",
                   {"S03", "S02", "S01"},
                   "paused, 0 new, 5-7 of 7",
                   "S01"},
        CursorCase{"EndSelectsTheOldest",
                   "+1..7 <end>",
                   {"S03", "S02", "S01"},
                   "paused, 0 new, 5-7 of 7",
                   "S01"},
        CursorCase{"TheSelectionStaysOnItsAlertWhileAlertsArrive", "+1..10 j j +11..30",
                   NEWEST_THREE, "paused, 20 new, 21-23 of 30", "S09"},
        CursorCase{"ATrimmedSelectionFallsToTheOldestKept",
                   "+1..5 G +6..7",
                   {"S05", "S04", "S03"},
                   "paused, 2 new, 3-5 of 5",
                   "S03",
                   5},
        CursorCase{"AFilterMovesTheSelectionToTheNextOlderShown",
                   "+1..12 j j j /s0<enter>",
                   {"S09", "S08", "S07"},
                   "paused, 0 new, 1-3 of 9, filter s0",
                   "S09"},
        CursorCase{
            "HomeFollowsWithoutASelection", "+1..10 j j g +11..11", {"S11", "S10", "S09"}, "", ""},
        CursorCase{"ResumeClearsTheSelection", "+1..10 j j p", NEWEST_THREE, "", ""},
        CursorCase{"PauseAloneSelectsNothing", "+1..10 p", NEWEST_THREE, "paused, 0 new, 1-3 of 10",
                   ""},
        CursorCase{"NothingToSelectInAnEmptyTable", "j <pgdn>", {}, "", ""}),
    [](const testing::TestParamInfo<CursorCase>& param) { return param.param.name; });

// The alert's card: Enter or i opens the selected (or newest) alert, n/Right and N/Left step
// older and newer among the rows the view shows, Escape, Enter and Backspace go back to the
// table (following again when it was, with the card's alert selected when the trader had a
// selection or stepped), q and Ctrl+C quit from the card.
struct CardCase {
  const char* name;
  std::string script;
  std::string card;      // the symbol on the card; empty: the table is shown
  std::string position;  // the card footer's "3 of 10"; or, for the table, its selected row
  std::string view_status = {};
  bool quit = false;
  std::uint64_t max_alerts = 100;
};

void PrintTo(const CardCase& c, std::ostream* out) {
  *out << c.name;
}

std::string card_shown(const std::string& frame) {
  static const std::regex headline(R"(<row 1><bold><\w+>(S\d\d)<reset>)");
  std::smatch match;
  const std::string shown = visible(frame);
  return std::regex_search(shown, match, headline) ? match[1].str() : std::string();
}

std::string card_position(const std::string& frame) {
  static const std::regex position(R"(<reverse> (\d+ of \d+|no longer kept) - )");
  std::smatch match;
  const std::string shown = visible(frame);
  return std::regex_search(shown, match, position) ? match[1].str() : std::string();
}

class CardKeys : public testing::TestWithParam<CardCase> {};

TEST_P(CardKeys, ShowTheAlertAsked) {
  const CardCase& c = GetParam();
  DisplayRig rig(display_config(DisplayMode::compact, 3, c.max_alerts));
  rig.display.resize(TerminalSize{100, 30});
  EXPECT_EQ(play(rig.display, c.script).quit, c.quit);
  const std::string frame = last_frame(rig.out);
  EXPECT_EQ(card_shown(frame), c.card) << visible(frame);
  if (!c.card.empty()) {
    EXPECT_EQ(card_position(frame), c.position) << visible(frame);
  } else {
    EXPECT_EQ(selected_symbol(frame), c.position) << visible(frame);
    EXPECT_EQ(view_part(status_of(frame)), c.view_status) << status_of(frame);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardKeys,
    testing::Values(
        CardCase{"EnterOpensTheNewest", "+1..10 <enter>", "S10", "1 of 10"},
        CardCase{"IOpensTheSelected", "+1..10 j j i", "S09", "2 of 10"},
        CardCase{"NStepsOlder", "+1..10 <enter> n n", "S08", "3 of 10"},
        CardCase{"RightAndLeftStepToo", "+1..10 <enter> <right> <right> <left>", "S09", "2 of 10"},
        CardCase{"CapitalNStopsAtTheNewest", "+1..10 <enter> N N", "S10", "1 of 10"},
        CardCase{"NStopsAtTheOldest", "+1..10 G <enter> n", "S01", "10 of 10"},
        CardCase{"TheCardStaysOnItsAlertWhileAlertsArrive", "+1..5 <enter> +6..8", "S05", "4 of 8"},
        CardCase{"StepsGoThroughTheFilteredRows", "+1..12 /s1<enter> <enter> n", "S11", "2 of 3"},
        CardCase{"ATrimmedAlertStaysOnItsCard",
                 "+1..3 G <enter> +4..6",
                 "S01",
                 "no longer kept",
                 {},
                 false,
                 3},
        CardCase{"EscapeGoesBackToTheFollowingTable", "+1..10 <enter> <esc> +11..11", "", "", ""},
        CardCase{"EscapeAfterAStepKeepsTheSelection", "+1..10 <enter> n <esc>", "", "S09",
                 "paused, 0 new, 1-3 of 10"},
        CardCase{"BackspaceClosesTheCard", "+1..10 j j <enter> <bs>", "", "S09",
                 "paused, 0 new, 1-3 of 10"},
        CardCase{"EnterClosesTheCard", "+1..10 <enter> <enter>", "", "", ""},
        CardCase{"QQuitsFromTheCard", "+1..10 <enter> q", "S10", "1 of 10", {}, true},
        CardCase{"CtrlCQuitsFromTheCard", "+1..10 <enter> <ctrl-c>", "S10", "1 of 10", {}, true},
        CardCase{"TableKeysMeanNothingOnTheCard", "+1..10 <enter> t / p w ?", "S10", "1 of 10"},
        CardCase{"NothingOpensInAnEmptyTable", "<enter> i", "", "", ""}),
    [](const testing::TestParamInfo<CardCase>& param) { return param.param.name; });

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// The driven views at full width and cut at 80 columns, byte for byte.
struct GoldenView {
  const char* name;
  DisplayMode mode;
  std::size_t lines;
  std::string script;
  std::vector<std::string> watchlist = {};
  bool rich = false;  // the rows of add_rich_rows instead
  std::vector<TableColumn> columns = {};
};

void PrintTo(const GoldenView& c, std::ostream* out) {
  *out << c.name;
}

// Rows with every kind of cell, oldest first: AAPL and TSLA full, AMD and AAL bare.
void add_golden_rows(AlertDisplay& display) {
  display.add_alert(full_row("AAPL"));
  display.add_alert(bare_row("AMD"));
  display.add_alert(full_row("TSLA"));
  display.add_alert(bare_row("AAL"));
}

// Rows for narrow windows, oldest first: a long company line (AAPL, with an evaluation), a bare
// row (AMD) and breaking news with a long headline (NWSX).
void add_rich_rows(AlertDisplay& display) {
  AlertRow long_company = full_row("AAPL");
  long_company.company_name = "Consolidated Pharmaceutical Holdings International";
  long_company.industry = "Biotechnology and Life Sciences Research";
  long_company.recommendation = TradeRecommendation::TAKE;
  long_company.confidence_score = 0.87;
  long_company.historical_win_rate = 0.625;
  long_company.sample_size = 143;
  long_company.short_percent = 15.24;
  long_company.market_cap_display = "$153.8M";
  long_company.move_from_close = 7.314;
  display.add_alert(long_company);
  display.add_alert(bare_row("AMD"));
  AlertRow news = full_row("NWSX");
  news.has_breaking_news = true;
  news.breaking_news_keywords = {"fda", "approval"};
  news.news_headline =
      "NewsCo shares jump after the FDA grants approval for its lead drug candidate in a "
      "late-stage trial";
  news.news_sentiment = 0.8F;
  news.recommendation = TradeRecommendation::PASS;
  news.confidence_score = 0.41;
  news.historical_win_rate = 0.3;
  display.add_alert(news);
}

class GoldenViews : public testing::TestWithParam<std::tuple<GoldenView, std::size_t>> {};

TEST_P(GoldenViews, MatchTheirFixtures) {
  const auto& [view, columns] = GetParam();
  DisplayConfig config = display_config(view.mode, view.lines);
  config.watchlist = view.watchlist;
  config.columns = view.columns;
  DisplayRig rig(config);
  if (columns != 0) rig.display.resize(TerminalSize{columns, 50});
  if (view.rich) {
    add_rich_rows(rig.display);
  } else {
    add_golden_rows(rig.display);
  }
  play(rig.display, view.script);
  const std::string name =
      fmt::format("view_{}{}.txt", view.name, columns == 0 ? "" : fmt::format("_{}", columns));
  const std::string shown = visible(last_frame(rig.out));
  expect_same_text(fixture(name), shown);
  // Marks, the view's status and the key list move no frame bar: every line is as wide as the
  // frame, which is today's 102 columns or closes at the window's last column.
  const std::size_t frame = rig.display.layout().inner_width + 2;
  if (columns == 0) {
    EXPECT_EQ(frame, 102U);
  } else if (columns < 102) {
    EXPECT_EQ(frame, columns);
  }
  for (std::size_t i = 1; !line_of(shown, i).empty(); ++i) {
    EXPECT_EQ(screen_columns(line_of(shown, i)), frame) << line_of(shown, i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenViews,
    testing::Combine(
        testing::Values(GoldenView{"paused", DisplayMode::standard, 2, "p +1..2"},
                        GoldenView{"scrolled", DisplayMode::compact, 2, "j j j"},
                        GoldenView{
                            "filtered", DisplayMode::compact, 3, "/aa,ts <enter>", {"AAL", "TSLA"}},
                        GoldenView{"help", DisplayMode::standard, 3, "?"}),
        testing::Values(std::size_t{0}, std::size_t{80})),
    [](const testing::TestParamInfo<std::tuple<GoldenView, std::size_t>>& param) {
      return fmt::format("{}{}", std::get<0>(param.param).name,
                         std::get<1>(param.param) == 0 ? "" : "At80");
    });

// Narrow windows: columns leave, least important first; the second line and the status are
// shortened to the frame.
INSTANTIATE_TEST_SUITE_P(
    Narrow, GoldenViews,
    testing::Combine(
        testing::Values(
            GoldenView{"narrow_standard", DisplayMode::standard, 3, "p /a,n,x <enter>", {}, true},
            GoldenView{"narrow_compact", DisplayMode::compact, 3, "p /a,n,x <enter>", {}, true}),
        testing::Values(std::size_t{0}, std::size_t{80}, std::size_t{60}, std::size_t{50})),
    [](const testing::TestParamInfo<std::tuple<GoldenView, std::size_t>>& param) {
      return fmt::format("{}At{}", std::get<0>(param.param).name, std::get<1>(param.param));
    });

// The trader's columns, the evaluation beside the market data: at its own width in a wide window,
// and leaving from the end of the list in a narrow one.
INSTANTIATE_TEST_SUITE_P(
    Chosen, GoldenViews,
    testing::Combine(testing::Values(GoldenView{
                         "chosen",
                         DisplayMode::standard,
                         3,
                         "",
                         {},
                         true,
                         {TableColumn::time, TableColumn::type, TableColumn::symbol,
                          TableColumn::price, TableColumn::move, TableColumn::volume,
                          TableColumn::float_shares, TableColumn::tier, TableColumn::recommendation,
                          TableColumn::confidence, TableColumn::win_rate, TableColumn::market_cap,
                          TableColumn::move_from_close, TableColumn::news,
                          TableColumn::short_interest}}),
                     testing::Values(std::size_t{130}, std::size_t{80})),
    [](const testing::TestParamInfo<std::tuple<GoldenView, std::size_t>>& param) {
      return fmt::format("{}At{}", std::get<0>(param.param).name, std::get<1>(param.param));
    });

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// The longest status there can be (counts of many digits, a long filter, a tier and the
// watchlist-only view) still fits the border's 100 columns, giving way at its view part.
TEST(ViewStatus, KeepsWithinTheBorderAtTheLongestCounts) {
  DisplayConfig config = display_config(DisplayMode::compact, 3, 10);
  config.watchlist = {"S00001"};
  DisplayRig rig(config);
  play(rig.display, "p");
  {
    BatchedRedraw batch(rig.display);
    for (int i = 0; i < 200'000; ++i) rig.display.add_alert(full_row("S00001"));
  }
  play(rig.display,
       "<pgdn> /s0000,s0001,s0002,s0003,s0004,s0005,s0006,s0007,s0008,s0009 <enter> t w");
  const std::string status = status_of(last_frame(rig.out));
  EXPECT_EQ(text::code_points(status), 100U) << status;
  // The anchored alert (the first) is long gone from the list of ten: the oldest rows kept show.
  EXPECT_EQ(status.substr(9),
            " - paused, 200000 new, 8-10 of 10, filte... - 10 alerts (compact) - "
            "v0.9.47 (57977a94) - q ")
      << status;
  EXPECT_EQ(screen_columns(line_of(visible(last_frame(rig.out)), 6)), 102U);
}

// Paused, the alerts still come in, count and ring the bell for tier A.
TEST(ViewStatus, APausedTableStillRingsAndCounts) {
  DisplayRig rig(display_config(DisplayMode::compact, 2, 100, "C", true));
  play(rig.display, "+1..3 p");
  rig.out.reset();
  play(rig.display, "+4..4 +5..5B");
  const std::string written = rig.out.text();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\x07'), 1);
  const std::string frame = last_frame(rig.out);
  EXPECT_EQ(drawn_symbols(frame), (std::vector<std::string>{"S03", "S02"}));
  EXPECT_NE(status_of(frame).find("paused, 2 new, 3-4 of 5 - 5 alerts"), std::string::npos)
      << status_of(frame);
}

// Ctrl+L asks for the table again, unchanged; a plain l means nothing.
TEST(ViewKeys, CtrlLRedrawsTheSameTable) {
  DisplayRig rig(display_config(DisplayMode::compact, 3));
  play(rig.display, "+1..4 <up>");
  const std::string before = last_frame(rig.out);
  EXPECT_EQ(apply_key(rig.display, KeyEvent{Code::character, U'l'}), KeyAction::none);
  ASSERT_EQ(apply_key(rig.display, KeyEvent{Code::character, U'l', true}), KeyAction::redraw);
  rig.display.render();
  EXPECT_EQ(visible(last_frame(rig.out)), visible(before));
}

// The copy key only asks the loop for a copy: the table stays as it was. What it copies is the
// newest alert the view shows, on the screen or not.
TEST(ViewKeys, TheCopyKeyAsksForTheNewestShownAndChangesNothing) {
  DisplayConfig config = display_config(DisplayMode::compact, 3);
  config.watchlist = {"S02"};
  DisplayRig rig(config);
  play(rig.display, "+1..5 <up>");
  const std::string before = last_frame(rig.out);
  EXPECT_EQ(apply_key(rig.display, KeyEvent{Code::character, U'c'}), KeyAction::copy);
  rig.display.render();
  EXPECT_EQ(visible(last_frame(rig.out)), visible(before));
  struct Case {
    const char* script;
    const char* newest;  // nullptr: none shown
  };
  for (const Case& c : {Case{"", "S05"}, Case{"/s03,s01<enter>", "S03"}, Case{"/<enter> w", "S02"},
                        Case{"/zz<enter>", nullptr}}) {
    SCOPED_TRACE(c.script);
    play(rig.display, c.script);
    const AlertRow* newest = rig.display.table().newest_shown();
    if (c.newest == nullptr) {
      EXPECT_EQ(newest, nullptr);
    } else {
      ASSERT_NE(newest, nullptr);
      EXPECT_EQ(newest->symbol, c.newest);
    }
  }
}

// The selected alert is the cursor's, through arrivals; without a selection there is none.
TEST(ViewKeys, TheSelectedRowIsTheCursorsAlert) {
  DisplayRig rig(display_config(DisplayMode::compact, 3));
  play(rig.display, "+1..5");
  EXPECT_EQ(rig.display.table().selected_row(), nullptr);
  play(rig.display, "j j j +6..9");
  const AlertRow* selected = rig.display.table().selected_row();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->symbol, "S03");
  play(rig.display, "g");
  EXPECT_EQ(rig.display.table().selected_row(), nullptr);
}

// A notice stands in the view's part of the status until its time, then goes.
TEST(ViewStatus, ANoticeShowsUntilItsTime) {
  DisplayRig rig(display_config(DisplayMode::compact, 2));
  play(rig.display, "+1..3 p");
  rig.display.table().show_notice("copied S03",
                                  std::chrono::steady_clock::now() + std::chrono::hours(1));
  rig.display.render();
  EXPECT_EQ(view_part(status_of(last_frame(rig.out))), "paused, 0 new, 1-2 of 3, copied S03");
  rig.display.table().show_notice("copied S03",
                                  std::chrono::steady_clock::now() - std::chrono::seconds(1));
  rig.display.render();
  EXPECT_EQ(view_part(status_of(last_frame(rig.out))), "paused, 0 new, 1-2 of 3");
}

// The filter being typed stands in the bottom border; the key list of a block too small for it
// takes one line there.
TEST(ViewStatus, ThePromptAndTheShortKeyListUseTheBorder) {
  DisplayRig rig(display_config(DisplayMode::compact, 2));
  play(rig.display, "+1..3 /s0");
  EXPECT_EQ(status_of(last_frame(rig.out)), " Filter symbols: s0_  (Enter applies, Esc cancels) ");
  EXPECT_EQ(drawn_symbols(last_frame(rig.out)), (std::vector<std::string>{"S03", "S02"}));
  play(rig.display, "<enter> ?");
  const std::string status = status_of(last_frame(rig.out));
  EXPECT_NE(status.find("keys: p pause"), std::string::npos) << status;
  EXPECT_EQ(drawn_symbols(last_frame(rig.out)), (std::vector<std::string>{"S03", "S02"}));
}

}  // namespace
}  // namespace orvane::test

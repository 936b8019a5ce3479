// One alert line or second line at a time: each case changes the standard row and names the part
// of the expected line that changes with it.

#include "display/text.hpp"
#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {
namespace {

// Checks the text of single table lines, cell by cell. A case alters the standard row, a display
// with room for one alert draws it, and the line of interest is cut out of the redraw and
// compared. Alert lines are expected to equal this base line with a few pieces replaced, so a case
// shows just what its change affects; second lines are built whole by company_line and news_line.
// Widths are checked as well, since a cell that is one column off would shift the right border.
const std::string BASE_LINE =
    "<line><cyan>\u2502<reset> <dim>(15:22:44)<reset>  <green>H<reset> <green>ABCD  <reset>   "
    "$12.50   +3.46%   1.2M(  4.2x)  US  12.3M(15%)       <green>A<reset> <dim>15:22:00<reset>  "
    "           <cyan>\u2502<reset>";
// One separating space and the 12 blank columns of the news cell. Keyword cases replace the whole
// run, so keywords and padding together must fill 12 again.
const std::string NO_NEWS = "<reset>             <cyan>";

// Draws the row alone in compact mode. Index 3 is the first table line, after the blank line and
// two heading lines.
std::string alert_line(AlertRow row) {
  DisplayRig rig(display_config(DisplayMode::compact, 1));
  rig.display.add_alert(std::move(row));
  return line_of(visible(rig.out.text()), 3);
}

// Standard mode gives an alert two lines, and index 4 is the second: the news line when the row
// has breaking news, otherwise the company line.
std::string detail_line(AlertRow row) {
  DisplayRig rig(display_config(DisplayMode::standard, 1));
  rig.display.add_alert(std::move(row));
  return line_of(visible(rig.out.text()), 4);
}

// The count is of pieces, not bytes: repeat(MU, 6) is 6 characters but 12 bytes.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  text::append_repeated(out, piece, count);
  return out;
}

std::string padded(std::string_view s, std::size_t width) {
  std::string out;
  text::append_left(out, s, width);
  return out;
}

// Border, space, 14 of indent, 85 of text and border: 1 + 1 + 14 + 85 + 1 = 102 columns. The dim
// colour covers the indent and the padding too.
std::string company_line(std::string_view company_text) {
  return "<line><cyan>\u2502<reset> <dim>" + std::string(14, ' ') + padded(company_text, 85) +
         "<reset><cyan>\u2502<reset>";
}

// Fills the same 102 columns, with 3 for the marker and 82 for the headline. Here the colour
// starts after the indent, not before it.
std::string news_line(std::string_view colour, std::string_view headline) {
  return "<line><cyan>\u2502<reset> " + std::string(14, ' ') + std::string(colour) + ">> " +
         padded(headline, 82) + "<reset><cyan>\u2502<reset>";
}

// Adds the time of day to the midnight that starts the date in UTC. The date is not validated, so
// callers must pass a real one.
UtcTime utc(int year, unsigned month, unsigned day, int hour, int minute) {
  return UtcTime{std::chrono::sys_days{std::chrono::year{year} / month / day}} +
         std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// An empty edit list means the change must leave the line as it was. The column count is raised to
// 104 where a value two characters too long for its cell is drawn whole and pushes the rest of the
// row.
struct AlertLineCase {
  std::string name;
  std::function<void(AlertRow&)> change;
  std::vector<std::pair<std::string, std::string>> edits;  // applied to BASE_LINE in order
  std::size_t columns = 102;
};

// Sets the flag and the keywords together, because the cell stays blank with either one alone, as
// two cases below check.
void news(AlertRow& row, std::vector<std::string> keywords) {
  row.has_breaking_news = true;
  row.breaking_news_keywords = std::move(keywords);
}

// One character of two bytes, which tells a limit counted in bytes from one counted in characters.
const std::string MU = "\u03bc";

// The ratio has five places before its x: 999.949 prints as 999.9, while 999.95 is where one
// decimal reaches 1000.0, a place too many, and >999 is drawn. Joined keywords are cut when they
// exceed 12 bytes, but the cut keeps up to nine characters: six of MU are 12 bytes and stay, seven
// are 14 bytes and gain dots without losing a letter, ten keep nine. A split date shows the month
// and day of the UTC day, with no year however old it is.
std::vector<AlertLineCase> alert_line_cases() {
  return {
      {"ratio just under the cap",
       [](AlertRow& r) { r.volume_ratio = 999.949; },
       {{"1.2M(  4.2x)", "1.2M(999.9x)"}}},
      {"ratio at the cap",
       [](AlertRow& r) { r.volume_ratio = 999.95; },
       {{"1.2M(  4.2x)", "1.2M( >999x)"}}},
      {"ratio far past the cap",
       [](AlertRow& r) { r.volume_ratio = 123456.0; },
       {{"1.2M(  4.2x)", "1.2M( >999x)"}}},
      {"long volume text pushes the row",
       [](AlertRow& r) { r.volume_display = "12345.6M"; },
       {{"   1.2M(  4.2x)", " 12345.6M(  4.2x)"}},
       104},
      {"two keywords padded",
       [](AlertRow& r) {
         // With the comma this is 10 bytes, so two spaces of padding follow.
         news(r, {"merger", "fda"});
       },
       {{NO_NEWS, "<reset> merger,fda  <cyan>"}}},
      {"keywords without the news flag",
       [](AlertRow& r) { r.breaking_news_keywords = {"fda"}; },
       {}},
      {"news flag without keywords", [](AlertRow& r) { news(r, {}); }, {}},
      {"twelve bytes stay whole",
       [](AlertRow& r) { news(r, {"acquisitions"}); },
       {{NO_NEWS, "<reset> acquisitions<cyan>"}}},
      {"thirteen bytes are cut",
       [](AlertRow& r) {
         // 13 bytes with the comma, one too many: nine characters and three dots fill the 12
         // columns.
         news(r, {"merger", "offers"});
       },
       {{NO_NEWS, "<reset> merger,of...<cyan>"}}},
      {"twelve bytes of six characters",
       [](AlertRow& r) { news(r, {repeat(MU, 6)}); },
       {{NO_NEWS, "<reset> " + repeat(MU, 6) + "      <cyan>"}}},
      {"fourteen bytes of seven characters",
       [](AlertRow& r) { news(r, {repeat(MU, 7)}); },
       {{NO_NEWS, "<reset> " + repeat(MU, 7) + "...  <cyan>"}}},
      {"cut after nine characters",
       [](AlertRow& r) { news(r, {repeat(MU, 10)}); },
       {{NO_NEWS, "<reset> " + repeat(MU, 9) + "...<cyan>"}}},
      {"symbol of six",
       [](AlertRow& r) { r.symbol = "ABCDEF"; },
       {{"<green>ABCD  <reset>", "<green>ABCDEF<reset>"}}},
      {"symbol of eight pushes the row",
       [](AlertRow& r) { r.symbol = "ABCDEFGH"; },
       {{"<green>ABCD  <reset>", "<green>ABCDEFGH<reset>"}},
       104},
      {"symbol with a wide character counts one",
       [](AlertRow& r) { r.symbol = "\u6f22X"; },
       {{"<green>ABCD  <reset>", "<green>\u6f22X    <reset>"}}},
      {"no country and no float",
       [](AlertRow& r) {
         // Missing values keep their cells, with dashes aligned to the right, so the row is still
         // 102 columns wide.
         r.country.reset();
         r.float_display.reset();
       },
       {{"  US  12.3M(15%)", " ---          --"}}},
      {"reverse split years ago",
       [](AlertRow& r) { r.reverse_split_date = utc(2019, 7, 4, 0, 0); },
       {{"12.3M(15%)       <green>", "12.3M(15%) 07/04 <green>"}}},
      {"reverse split date is the UTC day",
       [](AlertRow& r) { r.reverse_split_date = utc(2024, 12, 31, 23, 30); },
       {{"12.3M(15%)       <green>", "12.3M(15%) 12/31 <green>"}}},
      {"no bar time",
       [](AlertRow& r) { r.bar_timestamp.reset(); },
       {{"<dim>15:22:00<reset>", "<dim>--------<reset>"}}},
      {"price filling its column",
       [](AlertRow& r) { r.price = 1234.5; },
       {{"<reset>   $12.50", "<reset> $1234.50"}}},
      {"price pushing the row",
       [](AlertRow& r) { r.price = 123456.789; },
       {{"<reset>   $12.50", "<reset> $123456.79"}},
       104},
      {"move filling its column",
       [](AlertRow& r) { r.move_percent = 125.0; },
       {{"   +3.46%", " +125.00%"}}},
      {"local time past midnight",
       [](AlertRow& r) {
         // 23:30 UTC plus one hour is 00:30 on the next day; the line carries the time alone, so
         // the change of date does not show.
         r.timestamp = LocalTime{utc(2026, 2, 27, 23, 30), std::chrono::hours(1)};
       },
       {{"(15:22:44)", "(00:30:00)"}}},
      {"local time west of UTC",
       [](AlertRow& r) {
         // A negative offset crosses midnight the other way: 00:30 less five hours is 19:30 on the
         // day before.
         r.timestamp = LocalTime{utc(2026, 2, 27, 0, 30), std::chrono::hours(-5)};
       },
       {{"(15:22:44)", "(19:30:00)"}}},
      {"fraction of a second is dropped",
       [](AlertRow& r) { r.timestamp.utc += std::chrono::milliseconds(999); },
       {}},
      {"type colour of a micro squeeze",
       [](AlertRow& r) {
         // The type and its code letter are separate fields of the row, and the letter is drawn
         // from the code, so a case has to set both to stay consistent.
         r.alert_type = AlertType::micro_squeeze;
         r.alert_type_code = "M";
       },
       {{"<green>H<reset>", "<yellow>M<reset>"}}},
      {"type colour of a bottom reversal",
       [](AlertRow& r) {
         r.alert_type = AlertType::bottom_reversal;
         r.alert_type_code = "B";
       },
       {{"<green>H<reset>", "<cyan>B<reset>"}}},
      {"tier C is dim",
       [](AlertRow& r) {
         // The tier colours two cells, the symbol and the tier letter, hence two edits. The type
         // letter keeps its own green.
         r.tier = QualityTier::C;
         r.tier_display = "C";
       },
       {{"<green>ABCD", "<dim>ABCD"}, {"<green>A<reset>", "<dim>C<reset>"}}},
  };
}

TEST(AlertLine, MatchesTheExpectedLine) {
  for (const AlertLineCase& c : alert_line_cases()) {
    SCOPED_TRACE(c.name);
    AlertRow row = full_row();
    c.change(row);
    std::string expected = BASE_LINE;
    for (const auto& [from, to] : c.edits) {
      // Finds the first match only, so an edit must carry enough surrounding text to single out
      // its cell; "<green>A<reset>" cannot match the symbol, where BCD follows the A.
      const std::size_t at = expected.find(from);
      // Stops the test when the piece is absent, for instance after BASE_LINE was changed without
      // its cases; replacing at npos would throw.
      ASSERT_NE(at, std::string::npos) << "case edit does not apply: " << from;
      expected.replace(at, from.size(), to);
    }
    const std::string actual = alert_line(std::move(row));
    expect_same_text(expected, actual);
    EXPECT_EQ(screen_columns(actual), c.columns);
  }
}

// Holds the complete expected line, because a change to one part of the second line can move or
// cut all that follows it.
struct DetailCase {
  std::string name;
  std::function<void(AlertRow&)> change;
  std::string expected;
};

// Three limits apply, each counted in characters with the dots included: 30 for the company, 35
// for sector and industry joined by a slash, and 85 for the whole text. Text over a limit keeps
// three characters fewer than the limit and gains three dots, so a company of 31 keeps 27. A
// missing part is drawn as two dashes.
std::vector<DetailCase> company_cases() {
  const std::string a30 = std::string(30, 'a');
  return {
      {"all parts", [](AlertRow&) {}, company_line("Acme Corp | Technology/Software | polygon")},
      {"company of thirty stays", [a30](AlertRow& r) { r.company_name = a30; },
       company_line(a30 + " | Technology/Software | polygon")},
      {"company of thirty-one is cut", [a30](AlertRow& r) { r.company_name = a30 + "b"; },
       company_line(std::string(27, 'a') + "... | Technology/Software | polygon")},
      {"company cut counts characters", [](AlertRow& r) { r.company_name = repeat(MU, 31); },
       company_line(repeat(MU, 27) + "... | Technology/Software | polygon")},
      {"classification of thirty-five stays",
       [](AlertRow& r) {
         // 20 + 1 for the slash + 14 = 35, exactly the limit.
         r.sector = std::string(20, 's');
         r.industry = std::string(14, 'i');
       },
       company_line("Acme Corp | " + std::string(20, 's') + "/" + std::string(14, 'i') +
                    " | polygon")},
      {"classification of thirty-six is cut",
       [](AlertRow& r) {
         // 20 + 1 + 15 = 36, one over, so 32 characters are kept: the sector, the slash and 11 of
         // the industry.
         r.sector = std::string(20, 's');
         r.industry = std::string(15, 'i');
       },
       company_line("Acme Corp | " + std::string(20, 's') + "/" + std::string(11, 'i') +
                    "... | polygon")},
      {"a lone sector is never cut",
       [](AlertRow& r) {
         // The limit of 35 belongs to the joined pair; 40 characters without an industry stay
         // whole.
         r.sector = std::string(40, 's');
         r.industry.reset();
       },
       company_line("Acme Corp | " + std::string(40, 's') + " | polygon")},
      {"a lone industry", [](AlertRow& r) { r.sector.reset(); },
       company_line("Acme Corp | Software | polygon")},
      {"nothing known",
       [](AlertRow& r) {
         r.company_name.reset();
         r.sector.reset();
         r.industry.reset();
         r.data_source.reset();
       },
       company_line("-- | -- | --")},
      {"whole text of eighty-five stays",
       [a30](AlertRow& r) {
         // Each part is at or under its own limit, and with two separators of three the sum is 30
         // + 3 + 35 + 3 + 14 = 85.
         r.company_name = a30;
         r.sector = std::string(20, 's');
         r.industry = std::string(14, 'i');
         r.data_source = std::string(14, 'd');
       },
       company_line(a30 + " | " + std::string(20, 's') + "/" + std::string(14, 'i') + " | " +
                    std::string(14, 'd'))},
      {"whole text of eighty-six is cut",
       [a30](AlertRow& r) {
         r.company_name = a30;
         r.sector = std::string(20, 's');
         r.industry = std::string(14, 'i');
         // One more character makes 86. The cut to 82 falls in the source, which keeps 82 - 71 =
         // 11 of its 15.
         r.data_source = std::string(15, 'd');
       },
       company_line(a30 + " | " + std::string(20, 's') + "/" + std::string(14, 'i') + " | " +
                    std::string(11, 'd') + "...")},
      {"whole text cut counts characters",
       [](AlertRow& r) {
         r.company_name.reset();
         r.sector.reset();
         r.industry.reset();
         // The dashes and separators take 10 characters, so 82 - 10 = 72 of the 80 three-byte
         // characters remain before the dots.
         r.data_source = repeat("\u2500", 80);
       },
       company_line("-- | -- | " + repeat("\u2500", 72) + "...")},
  };
}

// Sentiment picks the colour with both ends inclusive: green from 0.7 up, red from -0.7 down,
// yellow between or when absent. 0.7F is slightly less than the double 0.7, so comparing against a
// double would turn the edge cases yellow. A headline over 82 characters keeps 79 and gains dots.
std::vector<DetailCase> news_cases() {
  auto with = [](std::optional<float> sentiment, std::optional<std::string> headline) {
    // Captured by copy, because the returned function runs in the test, long after these
    // parameters are gone.
    return [=](AlertRow& r) {
      r.has_breaking_news = true;
      r.news_sentiment = sentiment;
      r.news_headline = headline;
    };
  };
  return {
      {"no headline and no sentiment", with(std::nullopt, std::nullopt),
       news_line("<yellow>", "Breaking news available")},
      {"sentiment 0.7 is green", with(0.7F, "Up"), news_line("<green>", "Up")},
      {"sentiment 0.69 is yellow", with(0.69F, "Flat"), news_line("<yellow>", "Flat")},
      {"sentiment -0.7 is red", with(-0.7F, "Down"), news_line("<red>", "Down")},
      {"sentiment -0.69 is yellow", with(-0.69F, "Flat"), news_line("<yellow>", "Flat")},
      {"headline of eighty-two stays", with(1.0F, std::string(82, 'h')),
       news_line("<green>", std::string(82, 'h'))},
      {"headline of eighty-three is cut", with(1.0F, std::string(83, 'h')),
       news_line("<green>", std::string(79, 'h') + "...")},
      {"headline cut counts characters", with(-1.0F, repeat(MU, 83)),
       news_line("<red>", repeat(MU, 79) + "...")},
  };
}

TEST(DetailLine, CompanyLine) {
  for (const DetailCase& c : company_cases()) {
    SCOPED_TRACE(c.name);
    AlertRow row = full_row();
    c.change(row);
    const std::string actual = detail_line(std::move(row));
    expect_same_text(c.expected, actual);
    // No case widens this line, unlike an alert line, because text that is too long is cut to fit
    // its 85 columns.
    EXPECT_EQ(screen_columns(actual), 102U);
  }
}

TEST(DetailLine, NewsLine) {
  for (const DetailCase& c : news_cases()) {
    SCOPED_TRACE(c.name);
    AlertRow row = full_row();
    c.change(row);
    const std::string actual = detail_line(std::move(row));
    expect_same_text(c.expected, actual);
    // Holds for the headline of 83 two-byte characters as well, since both the cut and the padding
    // count characters.
    EXPECT_EQ(screen_columns(actual), 102U);
  }
}

}  // namespace
}  // namespace orvane::test

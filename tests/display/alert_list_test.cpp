// What add_alert and apply_news do to the list and to the output: tier filter, bell, trimming,
// news folding.

#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

// The tier and the letter shown for it are separate fields, so both are set; changing one alone
// would give a row that filters as one tier and displays another.
AlertRow row_of_tier(QualityTier tier) {
  AlertRow row = full_row();
  row.tier = tier;
  row.tier_display = std::string(info(tier).letter);
  return row;
}

// The order is that of the list itself, newest first.
std::vector<std::string> symbols(const AlertDisplay& display) {
  std::vector<std::string> out;
  for (const AlertRow& row : display.alerts()) out.push_back(row.symbol);
  return out;
}

struct TierCase {
  std::string min_tier;
  QualityTier tier;
  bool admitted;
};

TEST(AddAlert, TierFilter) {
  // A minimum of A admits A alone, and B admits A and B. Lower case filters in the same way: "b"
  // refuses a C row and "a" refuses a B row. Text that is no single tier letter, such as "AB" or
  // nothing, filters out not even tier C.
  const TierCase cases[] = {
      {"A", QualityTier::A, true},  {"A", QualityTier::B, false}, {"A", QualityTier::C, false},
      {"B", QualityTier::A, true},  {"B", QualityTier::B, true},  {"B", QualityTier::C, false},
      {"C", QualityTier::C, true},  {"b", QualityTier::C, false}, {"a", QualityTier::B, false},
      {"AB", QualityTier::C, true}, {"", QualityTier::C, true},
  };
  for (const TierCase& c : cases) {
    SCOPED_TRACE("min tier '" + c.min_tier + "', row tier " + std::string(info(c.tier).letter));
    // A new rig for each case keeps the recorded events down to those of a single add.
    DisplayRig rig(display_config(DisplayMode::compact, 3, 100, c.min_tier, true));
    rig.display.add_alert(row_of_tier(c.tier));
    EXPECT_EQ(rig.display.alerts().size(), c.admitted ? 1U : 0U);
    if (c.admitted) {
      EXPECT_FALSE(rig.out.events.empty());
    } else {
      EXPECT_TRUE(rig.out.events.empty()) << "a dropped row draws nothing";
    }
    EXPECT_TRUE(rig.err.events.empty());
  }
}

TEST(AddAlert, BellForTierAGoesBeforeTheRedrawInTheSameWrite) {
  DisplayRig rig(display_config(DisplayMode::compact, 3, 100, "C", true));
  rig.display.add_alert(row_of_tier(QualityTier::A));
  // One redraw leaves two events, the write and then the flush. A bell sent in a write of its own
  // would make it more.
  ASSERT_EQ(rig.out.events.size(), 2U);
  // After the bell byte, ESC[7A moves the cursor up seven lines to draw over the previous frame.
  // The seven belongs to compact mode with three display lines, so a change in the frame's height
  // changes this number.
  EXPECT_TRUE(rig.out.events[0].starts_with("\x07\x1b[7A"));
  EXPECT_EQ(rig.out.events[1], CaptureSink::FLUSH);
}

TEST(AddAlert, NoBellBelowTierAOrWithAudioOff) {
  DisplayRig with_audio(display_config(DisplayMode::compact, 3, 100, "C", true));
  with_audio.display.add_alert(row_of_tier(QualityTier::B));
  with_audio.display.add_alert(row_of_tier(QualityTier::C));
  DisplayRig without_audio(display_config(DisplayMode::compact, 3, 100, "C", false));
  without_audio.display.add_alert(row_of_tier(QualityTier::A));
  for (const CaptureSink* sink : {&with_audio.out, &without_audio.out}) {
    EXPECT_EQ(sink->text().find('\x07'), std::string::npos);
    // Each redraw is one write and one flush, so the events number twice the writes: two adds with
    // audio on give 2 writes and 4 events.
    EXPECT_EQ(sink->writes * 2, static_cast<int>(sink->events.size()));
  }
}

// max_alerts 3, display_lines 5, compact: after four alerts the three newest, two filler lines.
TEST(AddAlert, TrimsToMaxAlertsKeepingTheNewest) {
  DisplayRig rig(display_config(DisplayMode::compact, 5, 3));
  for (const char* symbol : {"ONE", "TWO", "THREE", "FOUR"})
    rig.display.add_alert(full_row(symbol));
  EXPECT_EQ(symbols(rig.display), (std::vector<std::string>{"FOUR", "THREE", "TWO"}));
  // The last event is the flush, so the one before it is the final redraw, drawn after the fourth
  // alert.
  const std::string shown = visible(rig.out.events.at(rig.out.events.size() - 2));
  const std::string filler = "<line><cyan>\u2502" + std::string(100, ' ') + "\u2502<reset>";
  // Symbols are padded to six characters, hence the two spaces after FOUR and the one after THREE.
  EXPECT_NE(line_of(shown, 3).find("<green>FOUR  <reset>"), std::string::npos);
  EXPECT_NE(line_of(shown, 4).find("<green>THREE <reset>"), std::string::npos);
  EXPECT_NE(line_of(shown, 5).find("<green>TWO   <reset>"), std::string::npos);
  EXPECT_EQ(line_of(shown, 6), filler);
  EXPECT_EQ(line_of(shown, 7), filler);
  EXPECT_NE(line_of(shown, 8).find(" 3 alerts (compact) "), std::string::npos);
}

TEST(AddAlert, MaxAlertsZeroKeepsNothingButStillRedraws) {
  DisplayRig rig(display_config(DisplayMode::compact, 2, 0, "C", true));
  rig.display.add_alert(row_of_tier(QualityTier::A));
  EXPECT_TRUE(rig.display.alerts().empty());
  ASSERT_EQ(rig.out.writes, 1);
  // The bell depends on the tier and the audio setting, not on whether the row stays in the list.
  // The row passes the filter, rings, and is then let go.
  EXPECT_TRUE(rig.out.events[0].starts_with("\x07\x1b["));
  const std::string shown = visible(rig.out.events[0]);
  EXPECT_EQ(shown.find("ABCD"), std::string::npos);
  EXPECT_NE(shown.find(" 0 alerts (compact) "), std::string::npos);
}

// No room is taken up front, so a limit far beyond memory is harmless.
TEST(AddAlert, HugeMaxAlertsIsAcceptedLazily) {
  // At this limit a check written as max_alerts + 1 would wrap to 0 and drop the rows; all five
  // must stay.
  DisplayRig rig(
      display_config(DisplayMode::compact, 3, std::numeric_limits<std::uint64_t>::max()));
  for (int i = 0; i < 5; ++i) rig.display.add_alert(full_row("S" + std::to_string(i)));
  EXPECT_EQ(rig.display.alerts().size(), 5U);
}

// A full list keeps its newest rows in order and lets the oldest go to spare_rows(), as does a row
// below the minimum tier or a list that keeps none; spare_rows() holds at most its bound.
TEST(AddAlert, RowsLetGoAreKeptAsSpares) {
  struct Case {
    std::uint64_t max_alerts;
    std::string min_tier;
    int added;
    std::vector<std::string> kept;    // newest first
    std::vector<std::string> spares;  // in the order they went
    // Cases that do not name a maker use full_row, whose rows pass a minimum tier of C. The last
    // case needs rows below its minimum of A.
    AlertRow (*make)(std::string) = full_row;
  };
  // With room for three and seven added, S0 to S3 leave one at a time as S3 to S6 arrive, so the
  // spares run oldest first while the list runs newest first. With a limit of 0 a row goes
  // straight to the spares.
  const Case cases[] = {
      {3, "C", 2, {"S1", "S0"}, {}},
      {3, "C", 3, {"S2", "S1", "S0"}, {}},
      {3, "C", 7, {"S6", "S5", "S4"}, {"S0", "S1", "S2", "S3"}},
      {1, "C", 3, {"S2"}, {"S0", "S1"}},
      {0, "C", 2, {}, {"S0", "S1"}},
      {3, "A", 2, {}, {"S0", "S1"}, bare_row},  // tier B
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.max_alerts << ", min tier " << c.min_tier << ", "
                                    << c.added << " added");
    DisplayRig rig(display_config(DisplayMode::compact, 3, c.max_alerts, c.min_tier));
    for (int i = 0; i < c.added; ++i) rig.display.add_alert(c.make("S" + std::to_string(i)));
    EXPECT_EQ(symbols(rig.display), c.kept);
    std::vector<std::string> spares;
    for (const RowHandle& row : rig.display.spare_rows()) spares.push_back(row->symbol);
    EXPECT_EQ(spares, c.spares);
  }

  // Two rows stay in the list, so MAX_SPARE_ROWS + 8 are let go, eight more than the bound. Which
  // of them remain as spares is not checked.
  DisplayRig rig(display_config(DisplayMode::compact, 3, 2));
  for (std::size_t i = 0; i < MAX_SPARE_ROWS + 10; ++i) {
    rig.display.add_alert(full_row("S" + std::to_string(i)));
  }
  EXPECT_EQ(rig.display.spare_rows().size(), MAX_SPARE_ROWS);
  const std::size_t last = MAX_SPARE_ROWS + 9;
  EXPECT_EQ(symbols(rig.display),
            (std::vector<std::string>{"S" + std::to_string(last), "S" + std::to_string(last - 1)}));
}

class ApplyNews : public ::testing::Test {
 protected:
  // Each add goes to the front, so the tests find the plain ABCD row at index 0, OTHER at 1 and
  // the ABCD row with old news at 2. With one display line, just index 0 is drawn.
  ApplyNews() : rig(display_config(DisplayMode::standard, 1)) {
    AlertRow old_news = full_row("ABCD");
    old_news.has_breaking_news = true;
    old_news.news_sentiment = 0.9F;
    old_news.latest_news_ts = "2026-02-27T10:00:00+00:00";
    old_news.breaking_news_keywords = {"old"};
    old_news.news_headline = "Old headline";
    rig.display.add_alert(old_news);
    rig.display.add_alert(full_row("OTHER"));
    rig.display.add_alert(full_row("ABCD"));
    // Drops the output of the three adds, so the writes and events a test counts come from
    // apply_news alone.
    rig.out.reset();
  }

  DisplayRig rig;
  const std::vector<std::string> keywords{"merger", "fda"};
};

TEST_F(ApplyNews, UnknownSymbolDrawsNothing) {
  // These are copies, because apply_news changes rows in place and a view of the list would be
  // compared with itself.
  const std::vector<AlertRow> before(rig.display.alerts().begin(), rig.display.alerts().end());
  rig.display.apply_news("NONE", "Headline", "t", keywords, 0.1F);
  rig.display.apply_news("abcd", "Headline", "t", keywords, 0.1F);  // byte-exact match only
  EXPECT_TRUE(rig.out.events.empty());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.display.alerts().begin()));
}

TEST_F(ApplyNews, OneMatchUpdatesThatRowAndRedrawsOnce) {
  rig.display.apply_news("OTHER", "Other news", "2026-02-27T14:20:00Z", keywords, -0.8F);
  EXPECT_EQ(rig.out.writes, 1);
  const AlertRow& other = rig.display.alerts()[1];
  EXPECT_TRUE(other.has_breaking_news);
  EXPECT_EQ(other.news_headline, "Other news");
  EXPECT_EQ(other.latest_news_ts, "2026-02-27T14:20:00Z");
  EXPECT_EQ(other.breaking_news_keywords, keywords);
  EXPECT_EQ(other.news_sentiment, -0.8F);
  // The rows on both sides of the match must stay as the fixture left them.
  EXPECT_FALSE(rig.display.alerts()[0].has_breaking_news);
  EXPECT_EQ(rig.display.alerts()[2].news_headline, "Old headline");
  EXPECT_EQ(rig.display.alerts()[2].news_sentiment, 0.9F);
}

// Both ABCD rows change, also the one below the single drawn line.
TEST_F(ApplyNews, EveryMatchingRowOfTheWholeList) {
  rig.display.apply_news("ABCD", "New headline", "2026-02-27T14:20:00Z", keywords, std::nullopt);
  // Two rows change, but there is one redraw: drawing happens after the whole list has been
  // searched, not at each match.
  EXPECT_EQ(rig.out.writes, 1);
  const AlertRow& newest = rig.display.alerts()[0];
  const AlertRow& oldest = rig.display.alerts()[2];
  for (const AlertRow* row : {&newest, &oldest}) {
    EXPECT_TRUE(row->has_breaking_news);
    EXPECT_EQ(row->news_headline, "New headline");
    EXPECT_EQ(row->breaking_news_keywords, keywords);
    EXPECT_EQ(row->latest_news_ts, "2026-02-27T14:20:00Z");
  }
  EXPECT_FALSE(newest.news_sentiment.has_value()) << "an absent sentiment sets nothing";
  EXPECT_EQ(oldest.news_sentiment, 0.9F) << "an absent sentiment keeps the old one";
  const std::string shown = visible(rig.out.text());
  // Keywords are joined with a comma and no space. The headline is on the next line, so a row with
  // news takes more than one line in standard mode.
  EXPECT_NE(line_of(shown, 3).find("<reset> merger,fda  <cyan>"), std::string::npos);
  EXPECT_NE(line_of(shown, 4).find("<yellow>>> New headline "), std::string::npos);
}

TEST_F(ApplyNews, AbsentTimeClearsTheOldOne) {
  // Time and keywords are overwritten even when absent or empty, unlike the sentiment, which an
  // absent value leaves alone. Here a sentiment is given, so 0.9 becomes 0.2.
  rig.display.apply_news("ABCD", "New headline", std::nullopt, {}, 0.2F);
  const AlertRow& oldest = rig.display.alerts()[2];
  EXPECT_FALSE(oldest.latest_news_ts.has_value());
  EXPECT_TRUE(oldest.breaking_news_keywords.empty());
  EXPECT_EQ(oldest.news_sentiment, 0.2F);
}

}  // namespace
}  // namespace orvane::test

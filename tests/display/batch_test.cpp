// A batch of alerts and news drawn with one redraw leaves the screen that the same calls leave one
// by one: the same list, the same last frame, every bell of it.

#include "display_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

struct Step {
  enum class Kind { alert, news } kind;
  AlertRow row;
  std::string symbol;  // for news
};

Step alert(std::string symbol, QualityTier tier) {
  AlertRow row = full_row(std::move(symbol));
  row.tier = tier;
  row.tier_display = std::string(info(tier).letter);
  return Step{Step::Kind::alert, std::move(row), {}};
}

Step news(std::string symbol) {
  return Step{Step::Kind::news, {}, std::move(symbol)};
}

void apply(AlertDisplay& display, const Step& step) {
  static const std::vector<std::string> keywords{"merger"};
  if (step.kind == Step::Kind::alert) {
    display.add_alert(step.row);
  } else {
    display.apply_news(step.symbol, "Deal announced", "2026-02-27T14:20:00Z", keywords, 0.8F);
  }
}

// The last frame of what was written, without the bells that precede it.
std::string last_frame(const CaptureSink& sink) {
  for (auto event = sink.events.rbegin(); event != sink.events.rend(); ++event) {
    if (*event == CaptureSink::FLUSH) continue;
    return event->substr(event->find_first_not_of('\x07'));
  }
  return {};
}

// News for a symbol before its first alert changes nothing; after it, it marks every row of it.
// Tier C rows are dropped under min tier B; max_alerts 4 trims the oldest.
const std::vector<Step> BURST = [] {
  std::vector<Step> steps;
  steps.push_back(news("BETA"));
  steps.push_back(alert("ALFA", QualityTier::A));
  steps.push_back(alert("BETA", QualityTier::B));
  steps.push_back(alert("GAMA", QualityTier::C));
  steps.push_back(news("BETA"));
  steps.push_back(alert("DELT", QualityTier::A));
  steps.push_back(alert("BETA", QualityTier::A));
  steps.push_back(alert("ECHO", QualityTier::B));
  steps.push_back(alert("FOXT", QualityTier::C));
  return steps;
}();

TEST(BatchedRedraw, LeavesTheScreenOfTheSameCallsOneByOne) {
  for (const DisplayMode mode : {DisplayMode::compact, DisplayMode::standard}) {
    SCOPED_TRACE(mode == DisplayMode::compact ? "compact" : "standard");
    DisplayRig one_by_one(display_config(mode, 3, 4, "B", true));
    DisplayRig batched(display_config(mode, 3, 4, "B", true));
    for (const Step& step : BURST) apply(one_by_one.display, step);
    {
      BatchedRedraw redraw(batched.display);
      for (const Step& step : BURST) apply(batched.display, step);
      EXPECT_TRUE(batched.out.events.empty()) << "nothing is drawn before the batch ends";
    }
    EXPECT_EQ(batched.out.writes, 1);
    expect_same_text(visible(last_frame(one_by_one.out)), visible(last_frame(batched.out)));
    EXPECT_TRUE(std::equal(one_by_one.display.alerts().begin(), one_by_one.display.alerts().end(),
                           batched.display.alerts().begin(), batched.display.alerts().end()));
    // The news reached both BETA rows that were there when it came, not the later one.
    const auto& rows = batched.display.alerts();
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[1].symbol, "BETA");
    EXPECT_FALSE(rows[1].has_breaking_news);
    EXPECT_EQ(rows[3].symbol, "BETA");
    EXPECT_TRUE(rows[3].has_breaking_news);
  }
}

TEST(BatchedRedraw, RingsOncePerTierAAlertBeforeTheBlockInTheSameWrite) {
  DisplayRig rig(display_config(DisplayMode::compact, 3, 4, "B", true));
  {
    BatchedRedraw redraw(rig.display);
    for (const Step& step : BURST) apply(rig.display, step);
  }
  ASSERT_EQ(rig.out.writes, 1);
  const std::string& written = rig.out.events.front();
  EXPECT_TRUE(written.starts_with("\x07\x07\x07\x1b["));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\x07'), 3);
}

TEST(BatchedRedraw, DrawsNothingWhenNothingWouldHaveBeenDrawn) {
  DisplayRig rig(display_config(DisplayMode::compact, 3, 4, "A", true));
  {
    BatchedRedraw redraw(rig.display);
    apply(rig.display, alert("LOW1", QualityTier::C));
    apply(rig.display, news("NONE"));
  }
  EXPECT_TRUE(rig.out.events.empty());
  { BatchedRedraw empty(rig.display); }
  EXPECT_TRUE(rig.out.events.empty());
}

}  // namespace
}  // namespace orvane::test

// The market session that orvane-sim writes into its evaluated alerts, by the New York clock.
#include "generator/time_text.hpp"
#include "generator/trading_session.hpp"

#include <gtest/gtest.h>

namespace orvane::sim {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The session by the New York clock, across both daylight-saving changes of 2026 (8 March and
// 1 November) and every session edge.
TEST(SimTradingSession, FollowsTheNewYorkClockThroughDaylightSaving) {
  struct Case {
    sys_days day;
    minutes utc;
    TradingSession expected;
  };
  const sys_days winter{year{2026} / 1 / 15}, summer{year{2026} / 7 / 15};
  const Case cases[] = {
      {winter, 8h + 59min, TradingSession::unknown},      // 03:59 EST
      {winter, 9h, TradingSession::premarket},            // 04:00
      {winter, 14h + 29min, TradingSession::premarket},   // 09:29
      {winter, 14h + 30min, TradingSession::regular},     // 09:30
      {winter, 20h + 59min, TradingSession::regular},     // 15:59
      {winter, 21h, TradingSession::afterhours},          // 16:00
      {winter, 24h + 59min, TradingSession::afterhours},  // 19:59
      {winter, 25h, TradingSession::unknown},             // 20:00
      {summer, 8h, TradingSession::premarket},            // 04:00 EDT
      {summer, 13h + 29min, TradingSession::premarket},   // 09:29
      {summer, 13h + 30min, TradingSession::regular},     // 09:30
      {summer, 20h, TradingSession::afterhours},          // 16:00
      {summer, 24h, TradingSession::unknown},             // 20:00
      // 07:00 UTC on 8 March is 02:00 EST, when the clocks go forward to 03:00 EDT.
      {sys_days{year{2026} / 3 / 8}, 13h + 29min, TradingSession::premarket},
      {sys_days{year{2026} / 3 / 7}, 14h + 29min, TradingSession::premarket},
      {sys_days{year{2026} / 3 / 7}, 14h + 30min, TradingSession::regular},
      {sys_days{year{2026} / 3 / 9}, 13h + 30min, TradingSession::regular},
      {sys_days{year{2026} / 10 / 30}, 13h + 30min, TradingSession::regular},
      {sys_days{year{2026} / 11 / 2}, 13h + 30min, TradingSession::premarket},
  };
  for (const Case& c : cases) {
    const Instant at = c.day + c.utc;
    EXPECT_EQ(trading_session_at(at), c.expected) << rfc3339(at);
  }
  const sys_days march{year{2026} / 3 / 8}, november{year{2026} / 11 / 1};
  EXPECT_EQ(new_york_offset(march + 6h + 59min), -5h);
  EXPECT_EQ(new_york_offset(march + 7h), -4h);
  EXPECT_EQ(new_york_offset(november + 5h + 59min), -4h);
  EXPECT_EQ(new_york_offset(november + 6h), -5h);
}

}  // namespace
}  // namespace orvane::sim

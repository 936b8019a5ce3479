/*
 * Checks a terminal's screen, process and log with EXPECT macros, so a failed check is recorded
 * while the calling test goes on to quit orvane and write its reliability row.
 */
#include "terminal_expectations.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::test {

void expect_intact(const OrvaneTerminal& orvane) {
  const auto [problems, screen] = lasting_screen_problems(orvane);
  // Comparing with an empty vector makes a failure print the problems themselves.
  EXPECT_EQ(problems, std::vector<std::string>{}) << screen;
  EXPECT_GT(orvane.pid(), 0) << "orvane is not running\n" << screen;
}

void expect_no_trace(const OrvaneTerminal& orvane, const std::string& secret) {
  const std::string screen = orvane.screen();
  EXPECT_EQ(screen.find(secret), std::string::npos) << screen;
  const std::string log = orvane.log_text();
  EXPECT_FALSE(log.empty()) << "nothing was logged, so nothing was checked";
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

}  // namespace orvane::test

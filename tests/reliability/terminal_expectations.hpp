#pragma once

#include "orvane_terminal.hpp"

#include <string>

namespace orvane::test {

// The running table is intact (over a few captures, see `lasting_screen_problems`) and orvane
// still runs.
void expect_intact(const OrvaneTerminal& orvane);

// Neither the screen (banner included) nor the log holds `secret`; a log with nothing in it fails,
// since it would prove nothing.
void expect_no_trace(const OrvaneTerminal& orvane, const std::string& secret);

}  // namespace orvane::test

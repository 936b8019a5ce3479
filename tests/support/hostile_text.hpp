#pragma once

// Text carrying terminal control sequences, as a server that is not ours may send it, and what a
// terminal run must show once it has arrived: nothing of it acted on the terminal (the window
// title is as it was, the legend above the table is still there), each control character is drawn
// as U+FFFD, and the log holds it escaped, never raw.

#include "tmux_session.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::test::hostile {

// JSON string contents (escapes, as they stand in a message) and the same text as drawn.
inline constexpr std::string_view SYMBOL_JSON = R"(EV\u001b]0;PWNED\u0007)";  // sets the title
inline constexpr std::string_view SYMBOL_DRAWN = "EV\uFFFD]0;PWNED\uFFFD";
inline constexpr std::string_view KEYWORD_JSON = R"(a\u001b[2Jb)";  // clears the screen
inline constexpr std::string_view KEYWORD_DRAWN = "a\uFFFD[2Jb";
inline constexpr std::string_view HEADLINE_JSON = R"(h\u001b]0;T\u0007)";
inline constexpr std::string_view HEADLINE_DRAWN = "h\uFFFD]0;T\uFFFD";
inline constexpr std::string_view COMPANY_JSON = R"(Acme\u009b2J Corp)";  // C1 CSI: clears too
inline constexpr std::string_view COMPANY_DRAWN = "Acme\uFFFD2J Corp";

// Raw bytes in a message that does not decode, which the log quotes; and how the log writes them.
inline constexpr std::string_view UNDECODABLE = "\x1b]0;PWNED\x07 {not json";
inline constexpr std::string_view UNDECODABLE_LOGGED = "\\x1b]0;PWNED\\x07 {not json";

// The checks on the screen once the hostile texts are drawn: the title is still `title_before`,
// the legend stands above the table, and each of `drawn` is on the screen. Failures are reported
// as test failures; returns whether all held.
bool expect_terminal_unharmed(const TmuxSession& terminal, const std::string& title_before,
                              std::initializer_list<std::string_view> drawn);

// The checks on a log written without colour: no ESC and no BEL anywhere, and `quoted` (an
// escaped quote of hostile text) present.
bool expect_log_unharmed(const std::string& log, std::string_view quoted);

}  // namespace orvane::test::hostile

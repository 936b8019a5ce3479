#pragma once

// Text from outside the program (a server, a broker, a message) on its way to a terminal or to
// the log. Terminals act on control characters: ESC opens sequences that set the window title,
// clear the screen, write the clipboard or make the terminal answer with text typed into the
// program, and the C1 characters (U+0080-U+009F) do the same in a single code point. None that
// came from outside may reach a terminal, directly or through `tail -f` of the log.
//
// Three rules, one per destination:
// - printable: for standard output and standard error. Each control character becomes U+FFFD,
//   one code point for one, so widths, cuts and padding counted in code points are unchanged.
// - loggable: for the log file. Each control character, and each byte that is not part of a
//   UTF-8 character, is written as a visible escape ("\x1b"; C1 characters as "\u009b").
// - without controls: for text carried inside a sequence of our own (a desktop notification),
//   where a stand-in would be noise. Each control character, and each byte that is not part of a
//   UTF-8 character, is removed.
// Text without such characters passes all three unchanged, byte for byte.

#include <string>
#include <string_view>

namespace orvane::outside_text {

// U+FFFD REPLACEMENT CHARACTER, the visible stand-in for a control character on the terminal.
inline constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Whether `text` holds a C0 control character (U+0000-U+001F), DEL (U+007F) or a C1 control
// character (U+0080-U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8).
bool has_control(std::string_view text);

// Appends `text` with each control character replaced by U+FFFD. `text` is UTF-8, as every text
// the decoders hand out is.
void append_printable(std::string& out, std::string_view text);
std::string printable(std::string_view text);

// `text` when it holds no control character; otherwise its printable copy, made in `storage`.
std::string_view printable_view(std::string_view text, std::string& storage);

// Whether `text` is UTF-8 without any control character: a log line may hold it as it is.
bool is_loggable(std::string_view text);

// Appends `text` with each control character and each byte outside a UTF-8 character escaped.
void append_loggable(std::string& out, std::string_view text);
std::string loggable(std::string_view text);

// Appends `text` with each control character and each byte outside a UTF-8 character removed.
void append_without_controls(std::string& out, std::string_view text);

}  // namespace orvane::outside_text

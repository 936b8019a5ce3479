#pragma once

// Width and cutting helpers for UTF-8 text. Every width here counts Unicode code points, never
// bytes and never terminal display columns: "μ" and "─" are one each, and so is a wide CJK
// character. Cuts always end on a character boundary. The input is assumed to be valid UTF-8
// (every string the display receives has passed the JSON reader).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

// Number of code points in `s`.
std::size_t code_points(std::string_view s);

// The longest prefix of `s` holding at most `count` code points.
std::string_view first_code_points(std::string_view s, std::size_t count);

// Appends `s` and then spaces up to `width` code points (like "{:<width}"); longer text is
// appended whole.
void append_left(std::string& out, std::string_view s, std::size_t width);

// Appends spaces up to `width` code points and then `s` (like "{:>width}"); longer text is
// appended whole.
void append_right(std::string& out, std::string_view s, std::size_t width);

// Cuts `s` to at most `bytes` bytes, never in the middle of a character.
void cut_to_bytes(std::string& s, std::size_t bytes);

// Appends `piece` `count` times.
void append_repeated(std::string& out, std::string_view piece, std::size_t count);

// Appends `s` when it holds at most `longest` code points, otherwise its first `keep` code points
// followed by "...".
void append_shortened(std::string& out, std::string_view s, std::size_t longest, std::size_t keep);

// Like append_shortened, then spaces up to `longest` code points: the text fills exactly
// `longest` columns when `keep` + 3 equals `longest`.
void append_fitted(std::string& out, std::string_view s, std::size_t longest, std::size_t keep);

// Applies the rule of append_shortened in place to the part of `s` from byte `start` on.
void shorten_tail(std::string& s, std::size_t start, std::size_t longest, std::size_t keep);

// Cuts every line of `s` from byte `start` on to at most `columns` printed code points. Escape
// sequences (control sequences, and operating system commands such as a hyperlink up to their
// BEL or ESC \\), carriage returns, bells and line ends are kept wherever they stand, so colours
// are still reset and the cursor moves as it would have; only printed characters past the edge go.
void cut_lines(std::string& s, std::size_t start, std::size_t columns);

// Breaks `s` into lines of at most `width` code points (at least one) at its spaces, the way a
// pager wraps prose: the spaces at a break go, and a word longer than a whole line is cut at the
// width. `lines` is emptied first and views `s`; an empty or all-space text gives no line.
void wrap_words(std::string_view s, std::size_t width, std::vector<std::string_view>& lines);

}  // namespace orvane::text

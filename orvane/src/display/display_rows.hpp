#pragma once

// The lines of the alert table, built as pure functions over a row: no terminal, no clock. Each
// function appends to `out` so that a whole redraw can be assembled in one buffer. A row comes in
// as a DrawnRow, whose texts are already printable.

#include "display/drawn_row.hpp"
#include "model/time.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::display {

inline constexpr std::string_view BOLD = "\x1b[1m";
inline constexpr std::string_view DIM = "\x1b[2m";
inline constexpr std::string_view RESET = "\x1b[0m";
inline constexpr std::string_view CYAN = "\x1b[36m";
inline constexpr std::string_view GREEN = "\x1b[92m";
inline constexpr std::string_view RED = "\x1b[91m";
inline constexpr std::string_view YELLOW = "\x1b[93m";

// Volume ratios from here on are written ">999".
inline constexpr double RATIO_CAP = 999.95;

// The colour of news by its sentiment: green from +0.7, red to -0.7, yellow between or without.
std::string_view sentiment_colour(const std::optional<float>& sentiment);

// Clears the terminal line before each line of the block.
inline constexpr std::string_view LINE_START = "\r\x1b[K";

// Room for every finite double with its sign and decimals.
using FixedDigits = std::array<char, 400>;

// `value` with `precision` decimals, as the table's number columns write it ("187.42"; with
// `plus`, a non-negative value gets a "+" as with "{:+.2f}"), in `digits`. std::to_chars rounds
// the exact binary value, ties to even, like fmt and printf, and is cheaper here than fmt's
// general machinery.
std::string_view fixed_text(FixedDigits& digits, double value, int precision, bool plus = false);

// "%H:%M:%S" of the instant in the zone whose offset it carries.
void append_clock_time(std::string& out, const LocalTime& time);

// "%m/%d" of the UTC date of the instant.
void append_month_day(std::string& out, UtcTime time);

// "┌─ ALERTS ───…┐", 102 columns.
void append_top_border(std::string& out);

// The framed line of column titles.
void append_column_titles(std::string& out);

// The framed line of one alert. `scratch` is a reusable work buffer; its contents are replaced.
// A `marked` row (one of the watchlist) has its symbol in reverse video, in the same columns.
// The `selected` row (the row cursor's) has a bold ">" in the blank column after the frame.
void append_alert_line(std::string& out, const DrawnRow& row, std::string& scratch,
                       bool marked = false, bool selected = false);

// The framed second line of a standard-mode alert: the news line when the row has breaking news,
// else the company line.
void append_detail_line(std::string& out, const DrawnRow& row, std::string& scratch);

// A framed line of this program's own text (the key list), padded to the frame's width.
void append_text_line(std::string& out, std::string_view text);

// An empty framed line for table lines without an alert.
void append_filler_line(std::string& out);

// "└───…" + status + "…───┘", 102 columns for a status of up to 100 code points; the odd
// remainder of the fill goes to the right. Ends without a newline.
void append_status_border(std::string& out, std::string_view status);

}  // namespace orvane::display

#pragma once

// The lines of the alert table, built as pure functions over a row: no terminal, no clock. Each
// function appends to `out` so that a whole redraw can be assembled in one buffer. A row comes in
// as a DrawnRow, whose texts are already printable.

#include "display/drawn_row.hpp"
#include "display/table_layout.hpp"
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

// "┌─ ALERTS ───…┐", as wide as the frame: the inner width and two.
void append_top_border(std::string& out, std::size_t inner_width);

// The framed line of the layout's column titles.
void append_column_titles(std::string& out, const TableLayout& layout);

// The framed line of one alert, its cells those of the layout. `scratch` is a reusable work
// buffer; its contents are replaced. A `marked` row (one of the watchlist) has its symbol in
// reverse video, in the same columns. The `selected` row (the row cursor's) has a bold ">" in the
// blank column after the frame.
void append_alert_line(std::string& out, const TableLayout& layout, const DrawnRow& row,
                       std::string& scratch, bool marked = false, bool selected = false);

// The framed second line of a standard-mode alert, under the symbol: the news line when the row
// has breaking news, else the company line; cut with "..." at the frame.
void append_detail_line(std::string& out, const TableLayout& layout, const DrawnRow& row,
                        std::string& scratch);

// A framed line of this program's own text (the key list), padded to the frame's width (and cut
// with "..." in a narrower frame).
void append_text_line(std::string& out, std::size_t inner_width, std::string_view text);

// An empty framed line for table lines without an alert.
void append_filler_line(std::string& out, std::size_t inner_width);

// "└───…" + status + "…───┘", as wide as the frame for a status of up to the inner width; the odd
// remainder of the fill goes to the right. Ends without a newline.
void append_status_border(std::string& out, std::string_view status, std::size_t inner_width);

// "TAKE", "CAUTION", "PASS", and their colours: green, yellow, red.
std::string_view recommendation_name(TradeRecommendation recommendation);
std::string_view recommendation_colour(TradeRecommendation recommendation);

}  // namespace orvane::display

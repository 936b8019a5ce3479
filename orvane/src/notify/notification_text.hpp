#pragma once

// What a desktop notification says and the escape sequence that carries it. The only text from
// the wire is the symbol; it arrives here without any control character, so no sequence of the
// server's making can ride inside ours.

#include "model/alert_row.hpp"
#include "notify/notification_kind.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::notify {

inline constexpr std::string_view NOTIFICATION_TITLE = "orvane";

// Bodies longer than this are cut, on a character boundary.
inline constexpr std::size_t MAX_BODY_BYTES = 160;

// The symbol as a notification may carry it: control characters and stray bytes removed.
void append_clean_symbol(std::string& out, std::string_view symbol);

// "A AAPL HOD Break 187.42": tier, symbol, the type's name and the price with two decimals, as
// the table shows them. The symbol is cleaned; the whole is cut to MAX_BODY_BYTES.
std::string alert_summary(const AlertRow& row);

// "AAPL and 4 more": the first of several alerts folded into one notification.
std::string folded_summary(std::string_view clean_symbol, std::size_t more);

// The sequence that shows `title` and `body` (both free of control characters):
//   osc9:   ESC ] 9 ; title: body BEL            (one text, so the title leads it)
//   osc777: ESC ] 777 ; notify ; title ; body BEL
//   osc99:  ESC ] 99 ; i=ID:d=0 ; title ST, then ESC ] 99 ; i=ID:d=1:p=body ; body ST
// (ST is ESC and a backslash). `id` tells kitty which title and body belong together.
std::string notification_sequence(NotificationKind kind, std::string_view title,
                                  std::string_view body, std::size_t id);

// `sequence` wrapped for tmux's passthrough: ESC P tmux; with every ESC inside doubled, then
// ST. tmux hands the inside to the outer terminal when allow-passthrough is on.
std::string wrap_for_tmux(std::string_view sequence);

}  // namespace orvane::notify

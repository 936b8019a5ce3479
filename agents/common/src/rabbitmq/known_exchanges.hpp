#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tessaline_common {

// The fanout exchanges through which the organisation's services talk, in the order in which
// they are listed to a user. A queue is bound only to one of these.
inline constexpr std::array<std::string_view, 19> KNOWN_EXCHANGES = {
    "tessaline.api.commands",
    "tessaline.alerts",
    "tessaline.alerts.enriched",
    "tessaline.alerts.evaluated",
    "tessaline.bars",
    "tessaline.candles",
    "tessaline.config.updates",
    "tessaline.market-data",
    "tessaline.news",
    "tessaline.news.context",
    "tessaline.pattern-alerts",
    "tessaline.universe.updates",
    "tessaline.volume-acceleration",
    "tessaline.watchlist.commands",
    "tessaline.watchlist.updates",
    "tessaline.luld",
    "tessaline.l2",
    "tessaline.scanner",
    "tessaline.ticks",
};

// Exact, case-sensitive membership.
bool is_known_exchange(std::string_view exchange);

// The refusal text for an exchange that is not listed, naming all known ones.
std::string unknown_exchange_message(std::string_view exchange);

}  // namespace tessaline_common

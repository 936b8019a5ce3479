#pragma once

#include "generator/alert_generator.hpp"

#include <cstdint>
#include <string>
#include <vector>

// The texts of the benchmark modes: alerts whose symbols can be found on a terminal's output.
namespace orvane::sim {

// The symbol of the last alert of a burst; no generated symbol looks like it.
inline constexpr std::string_view BURST_LAST_SYMBOL = "ZZLAST";

// The most alerts a paced stream numbers with distinct symbols.
inline constexpr std::uint64_t PACED_MAX_COUNT = 99999;

// `count` Alert messages from a generator seeded with `seed`; the last one's symbol is
// BURST_LAST_SYMBOL.
std::vector<std::string> burst_messages(std::uint64_t seed, std::uint64_t count, Instant stamp);

// The burst's messages, each framed as a server text frame and laid end to end.
std::string framed_burst(std::uint64_t seed, std::uint64_t count, Instant stamp);

// The symbol of the `index`-th paced alert (from 1): "P00001", "P00002", ... six characters, the
// width of the display's symbol column.
std::string paced_symbol(std::uint64_t index);

// The next generated Alert message with its symbol replaced by `symbol`.
std::string alert_with_symbol(AlertGenerator& generator, std::string_view symbol, Instant stamp);

}  // namespace orvane::sim

#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The short number texts the alert table shows ("2.3M", "12K", "$1.2B"). The server writes them
// into every alert so that the rows arrive ready to draw.
namespace orvane::sim {

// Share counts such as the float: B, M and K steps; below 1000 (and negative) the plain integer.
std::string short_count(std::int64_t value);

// Share volume: M and K steps only, so billions stay in M ("2500.0M").
std::string volume_text(std::int64_t value);

// Money amounts such as the market capitalisation: "$1.2B", "$35M", "$950".
std::string money_text(double value);

// The float column: the short count, with the short interest in parentheses when known.
std::string float_text(std::int64_t float_shares, std::optional<double> short_percent);

}  // namespace orvane::sim

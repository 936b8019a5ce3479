#pragma once

#include "model/number_text.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The short number texts the alert table shows ("2.3M", "12K", "$1.2B"). The server writes them
// into every alert with the program's own number texts, so the rows arrive ready to draw.
namespace orvane::sim {

using orvane::money_text;
using orvane::short_count;
using orvane::volume_text;

// The float column: the short count, with the short interest in whole percent when known,
// e.g. "12.3M(15%)".
std::string float_text(std::int64_t float_shares, std::optional<double> short_percent);

}  // namespace orvane::sim

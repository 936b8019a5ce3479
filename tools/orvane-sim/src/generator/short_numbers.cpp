/*
 * Writes the share count and, only when the short interest is known, appends it without decimals:
 * 15.4 gives "(15%)".
 */
#include "generator/short_numbers.hpp"

#include <fmt/format.h>

namespace orvane::sim {

std::string float_text(std::int64_t float_shares, std::optional<double> short_percent) {
  if (!short_percent) return short_count(float_shares);
  return fmt::format("{}({:.0f}%)", short_count(float_shares), *short_percent);
}

}  // namespace orvane::sim

/*
 * Turns counts and money amounts into short texts by testing units from the largest down, so the
 * first threshold reached picks both the suffix and the number of decimals.
 */
#include "short_numbers.hpp"

#include <fmt/format.h>

namespace orvane::sim {
namespace {

constexpr double THOUSAND = 1000.0;
constexpr double MILLION = 1000000.0;
constexpr double BILLION = 1000000000.0;

}  // namespace

std::string short_count(std::int64_t value) {
  const auto v = static_cast<double>(value);
  if (value >= 1000000000) return fmt::format("{:.1f}B", v / BILLION);
  if (value >= 1000000) return fmt::format("{:.1f}M", v / MILLION);
  // Thousands carry no decimals: 12400 divides to 12.4 and reads "12K", while 2340000 stops one
  // step earlier as "2.3M".
  if (value >= 1000) return fmt::format("{:.0f}K", v / THOUSAND);
  return fmt::format("{}", value);
}

std::string volume_text(std::int64_t value) {
  const auto v = static_cast<double>(value);
  if (value >= 1000000) return fmt::format("{:.1f}M", v / MILLION);
  if (value >= 1000) return fmt::format("{:.0f}K", v / THOUSAND);
  return fmt::format("{}", value);
}

std::string money_text(double value) {
  if (value >= BILLION) return fmt::format("${:.1f}B", value / BILLION);
  if (value >= MILLION) return fmt::format("${:.0f}M", value / MILLION);
  if (value >= THOUSAND) return fmt::format("${:.0f}K", value / THOUSAND);
  return fmt::format("${:.0f}", value);
}

// A float of 12400000 with 18.4 percent gives "12.4M(18%)"; without a percentage the parentheses
// are left out.
std::string float_text(std::int64_t float_shares, std::optional<double> short_percent) {
  if (!short_percent) return short_count(float_shares);
  return fmt::format("{}({:.0f}%)", short_count(float_shares), *short_percent);
}

}  // namespace orvane::sim

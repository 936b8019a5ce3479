/*
 * Turns counts and dollar amounts into short display text: each function tests its thresholds from
 * the largest down, divides by the first one reached and lets fmt round the quotient.
 */
#include "model/number_text.hpp"

#include <fmt/format.h>

namespace orvane {
namespace {

constexpr double THOUSAND = 1000.0;
constexpr double MILLION = 1000000.0;
constexpr double BILLION = 1000000000.0;

}  // namespace

// fmt rounds the exact binary value to nearest, ties to even, which is the rounding wanted here.
std::string short_count(std::int64_t value) {
  const auto x = static_cast<double>(value);
  // The unit is picked before rounding, so 999,999 stays in the K step and prints as 1000K.
  // Negative values reach no threshold and print in full.
  if (value >= 1'000'000'000) return fmt::format("{:.1f}B", x / BILLION);
  if (value >= 1'000'000) return fmt::format("{:.1f}M", x / MILLION);
  if (value >= 1'000) return fmt::format("{:.0f}K", x / THOUSAND);
  return fmt::format("{}", value);
}

std::string volume_text(std::int64_t value) {
  const auto x = static_cast<double>(value);
  if (value >= 1'000'000) return fmt::format("{:.1f}M", x / MILLION);
  if (value >= 1'000) return fmt::format("{:.0f}K", x / THOUSAND);
  return fmt::format("{}", value);
}

std::string money_text(double value) {
  if (value >= BILLION) return fmt::format("${:.1f}B", value / BILLION);
  if (value >= MILLION) return fmt::format("${:.0f}M", value / MILLION);
  if (value >= THOUSAND) return fmt::format("${:.0f}K", value / THOUSAND);
  return fmt::format("${:.0f}", value);
}

}  // namespace orvane

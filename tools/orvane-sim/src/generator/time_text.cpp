/*
 * Writes instants as UTC text, flooring to the precision shown so that no time is rounded forward.
 */
#include "generator/time_text.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace orvane::sim {

std::string rfc3339(Instant instant) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(instant);
  const auto whole = floor<seconds>(micros);
  // The remainder is padded to six digits: 5 microseconds give ".000005".
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:06}Z", whole, (micros - whole).count());
}

std::string rfc3339_seconds(Instant instant) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(instant));
}

}  // namespace orvane::sim

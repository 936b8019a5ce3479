/*
 * Parses the speed text strictly: the whole text must be the word or the number.
 */
#include "replay/replay_speed.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace orvane {

Result<ReplaySpeed> parse_replay_speed(std::string_view text) {
  if (text == "max") return ReplaySpeed{std::nullopt};
  double factor = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  // The end check rejects trailing text such as "2x"; from_chars also accepts "inf" and "nan",
  // hence the isfinite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(factor) ||
      factor <= 0.0) {
    return Error::msg(fmt::format("invalid speed '{}': expected a number above 0 or max", text));
  }
  return ReplaySpeed{factor};
}

}  // namespace orvane

#pragma once

#include "util/error.hpp"

#include <optional>
#include <string_view>

namespace orvane {

// How fast a journal is replayed: a factor over the recorded pace, or as fast as the table takes
// the alerts (no factor).
struct ReplaySpeed {
  std::optional<double> factor = 1.0;
  friend bool operator==(const ReplaySpeed&, const ReplaySpeed&) = default;
};

// "max", or a finite number above 0 ("2", "0.5").
Result<ReplaySpeed> parse_replay_speed(std::string_view text);

}  // namespace orvane

#pragma once

// At most one desktop notification per MIN_GAP. The first alert after a quiet gap goes out at
// once; those that come before the gap has passed are held and folded into the next one
// ("AAPL and 4 more"), so a burst of thousands gives a handful. Only the first held alert's text
// is kept: a burst costs a count per alert, not a string.

#include "model/alert_row.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvane::notify {

class NotificationPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration MIN_GAP = std::chrono::seconds(2);

  // An alert that deserves a notification.
  void hold(const AlertRow& row);

  // The body to show at `now`, when alerts are held and MIN_GAP has passed since the last one
  // shown; the held alerts are then let go.
  std::optional<std::string> take(Clock::time_point now);

  // When the held alerts may go out; none when nothing is held.
  std::optional<Clock::time_point> due() const;

 private:
  std::size_t held_ = 0;
  std::string first_summary_;  // the first held alert, whole
  std::string first_symbol_;   // and its symbol, cleaned
  std::optional<Clock::time_point> last_shown_;
};

}  // namespace orvane::notify

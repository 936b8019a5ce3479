/*
 * Counts alerts between notifications: hold() adds to the count and stores text for the first
 * alone, take() turns the count into one body and resets it, and due() gives the earliest time
 * take() can succeed.
 */
#include "notify/notification_pacer.hpp"

#include "notify/notification_text.hpp"

#include <utility>

namespace orvane::notify {

void NotificationPacer::hold(const AlertRow& row) {
  // take() may move first_summary_ away, because the next first alert rewrites it.
  if (held_++ > 0) return;
  first_summary_ = alert_summary(row);
  first_symbol_.clear();
  append_clean_symbol(first_symbol_, row.symbol);
}

std::optional<std::string> NotificationPacer::take(Clock::time_point now) {
  if (held_ == 0 || (last_shown_ && now < *last_shown_ + MIN_GAP)) return std::nullopt;
  const std::size_t held = std::exchange(held_, 0);
  last_shown_ = now;
  if (held == 1) return std::move(first_summary_);
  return folded_summary(first_symbol_, held - 1);
}

std::optional<NotificationPacer::Clock::time_point> NotificationPacer::due() const {
  if (held_ == 0) return std::nullopt;
  return last_shown_ ? *last_shown_ + MIN_GAP : Clock::time_point::min();
}

}  // namespace orvane::notify

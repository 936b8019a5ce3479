#pragma once

#include "display/display.hpp"
#include "feed/alert_channel.hpp"
#include "model/spare_records.hpp"

#include <chrono>
#include <cstddef>
#include <vector>

namespace orvane {

// At most this many channel items, or this much time, between two looks at the other sources.
inline constexpr std::size_t ALERT_BATCH_LIMIT = 1024;
inline constexpr std::chrono::milliseconds ALERT_BATCH_TIME{5};

// Items taken from the channel and not shown yet: a batch cut short by the time limit goes on
// from here on the next turn of the alerts, before anything newer.
struct AlertIntake {
  std::vector<ConsumerEvent> items;
  std::size_t next = 0;
  // Evaluated alerts converted in this batch, given back to the feed at its end.
  SpareAlerts spare_alerts;
};

enum class Served { nothing, something, channel_closed };

// Marks the display's rows of the news's symbol with its first article (a headline of its own
// without one); news without breaking news changes nothing.
void apply_news_context(AlertDisplay& display, const NewsContext& news);

// Shows what is waiting in the channel, up to the batch limits, with one redraw at the end.
Served serve_alerts(AlertDisplay& display, AlertReceiver& alerts, AlertIntake& intake);

}  // namespace orvane

#pragma once

#include "display/display.hpp"
#include "feed/alert_channel.hpp"
#include "feed/ended.hpp"
#include "feed/shutdown_signal.hpp"
#include "session/alert_intake.hpp"
#include "session/key_input.hpp"
#include "session/symbol_copy.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <functional>

namespace orvane {

// What the loop works on; all of it belongs to the main task.
struct EventLoopParts {
  AlertDisplay& display;
  AlertReceiver& alerts;
  const ShutdownSender& shutdown;
  KeyInput& keys;
  std::chrono::milliseconds redraw_period;
  // Reads the terminal's size again and fits the display to it: once as the loop starts and
  // after every resize, each time followed by a redraw at once. None: resizes are not watched.
  std::function<void()> fit_to_terminal = {};
  // Where the copy key sends a symbol; none: the key does nothing.
  SymbolCopier* copier = nullptr;
};

// The main loop: the redraw timer (first tick at once, missed ticks back to back), the alert
// channel and the keys, tried in a fresh random order on every pass with the source served longest
// ago first, one source served per pass. Items already waiting in the channel are taken together,
// up to the batch limits, and drawn with one redraw, so a burst delays a ready key or a due tick by
// one batch at most. A resize of the terminal is served before the sources of the next pass. Ends
// on a quit key (shutdown, after raising the shutdown signal) or when the channel reports that no
// more items will come (lost).
boost::asio::awaitable<Ended> run_event_loop(EventLoopParts parts);

}  // namespace orvane

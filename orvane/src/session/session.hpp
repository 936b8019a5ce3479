#pragma once

#include "display/display.hpp"
#include "feed/alert_channel.hpp"
#include "feed/shutdown_signal.hpp"
#include "session/feed_task.hpp"
#include "session/symbol_copy.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace orvane {

// What the terminal session owns once start-up hands over.
struct SessionParts {
  AlertDisplay& display;
  AlertReceiver alerts;
  ShutdownSender shutdown;
  FeedTask feed;
  std::chrono::milliseconds redraw_period;
  SymbolCopier* copier = nullptr;  // where the copy key sends a symbol; none: it does nothing
};

// The interactive half of the main task: raw mode, keys, the periodic redraw and the alert
// channel, until a quit key or the channel's end; then waits for the feed task, restores the
// terminal, blanks the block and prints the closing line. Fails only when raw mode cannot be
// switched on ("Failed to enable raw mode"), or with the feed task's own error, reported after
// the terminal has been restored.
boost::asio::awaitable<Result<void>> run_session(SessionParts parts);

}  // namespace orvane

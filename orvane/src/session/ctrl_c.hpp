#pragma once

#include "feed/shutdown_signal.hpp"

#include <boost/asio/awaitable.hpp>

namespace orvane {

// Waits for the console's Ctrl+C notification and raises the shutdown signal once. Outside raw
// mode this is how Ctrl+C stops the feed; inside it Ctrl+C arrives as a key instead.
boost::asio::awaitable<void> listen_for_ctrl_c(ShutdownSender shutdown);

}  // namespace orvane

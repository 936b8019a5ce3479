#pragma once

#include "cli.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

namespace orvane {

// The whole program after the command line: configuration, logging, banner, display, channels,
// the Ctrl+C listener, the feed task, then the terminal session.
boost::asio::awaitable<Result<void>> run_program(Args args);

}  // namespace orvane

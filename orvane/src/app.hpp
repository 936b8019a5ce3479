#pragma once

#include "cli.hpp"
#include "runtime.hpp"
#include "util/error.hpp"

#include <boost/asio/awaitable.hpp>

namespace orvane {

// The whole program after the command line: configuration, logging, banner, display, channels,
// the Ctrl+C listener, the feed task, then the terminal session. The listener and the feed task
// each get a strand of their own on `runtime`.
boost::asio::awaitable<Result<void>> run_program(Args args, RuntimeExecutor runtime);

}  // namespace orvane

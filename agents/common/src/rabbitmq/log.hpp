#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace tessaline_common {

// The library's logger, target "tessaline_common::rabbitmq". It writes to the sinks and level of
// the process's default logger as they are when it is asked for, so the application may set up
// its logging before or after the library first logs.
std::shared_ptr<spdlog::logger> rabbitmq_log();

}  // namespace tessaline_common

/*
 * Hands out one cached clone of the process's default logger, replaced when that logger or its
 * level has changed since the last call.
 */
#include "rabbitmq/log.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace tessaline_common {

std::shared_ptr<spdlog::logger> rabbitmq_log() {
  static std::mutex mutex;
  static std::shared_ptr<spdlog::logger> logger;
  static std::shared_ptr<spdlog::logger> cloned_from;  // held, so its address is not reused
  static spdlog::level::level_enum cloned_level = spdlog::level::off;

  auto current = spdlog::default_logger();
  std::lock_guard lock(mutex);
  if (!logger || cloned_from != current || cloned_level != current->level()) {
    // Clones handed out earlier stay valid through their shared_ptr but keep their old settings.
    logger = current->clone("tessaline_common::rabbitmq");
    cloned_from = current;
    cloned_level = current->level();
  }
  return logger;
}

}  // namespace tessaline_common

#pragma once

#include <string>

namespace orvane {

inline constexpr const char* LOG_PATH = "/tmp/orvane.log";

// Opens the log file for appending: created with mode 0600 when missing, never truncated, and
// never through a symbolic link planted at the path. Returns the descriptor, or -1.
int open_log_file(const std::string& path);

// Installs the process-wide logger: INFO and above to the log file at `path`, one line per event,
// nothing to the terminal. When the file cannot be opened, every level is switched off.
// Returns whether logging is on.
bool setup_logging(const std::string& path = LOG_PATH);

}  // namespace orvane

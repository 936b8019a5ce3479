#pragma once

#include "util/error.hpp"

#include <string>

namespace orvane {

// Reads a whole file. The error is the operating system's, as `os_error_text` writes it.
Result<std::string> read_file(const std::string& path);

}  // namespace orvane

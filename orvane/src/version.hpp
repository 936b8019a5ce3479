#pragma once

namespace orvane {

// The version shown by --version and on the status line.
inline constexpr const char* VERSION_TEXT = "0.9.47 (57977a94)";

}  // namespace orvane

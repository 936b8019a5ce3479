#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// The lines of an orvane-sim event file, each split at its tabs (an empty last field kept).
std::vector<std::vector<std::string>> event_rows(const std::string& path);

}  // namespace orvane::test

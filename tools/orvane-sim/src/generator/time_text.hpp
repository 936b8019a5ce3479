#pragma once

#include <chrono>
#include <string>

namespace orvane::sim {

using Instant = std::chrono::system_clock::time_point;

// RFC 3339 in UTC with microseconds, e.g. "2026-12-15T02:55:23.123456Z".
std::string rfc3339(Instant instant);

// RFC 3339 in UTC at whole seconds, e.g. "2026-12-15T02:55:00Z".
std::string rfc3339_seconds(Instant instant);

}  // namespace orvane::sim

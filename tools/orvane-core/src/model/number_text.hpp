#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// Share counts with B, M or K: 1.2B, 12.3M, 2K (ties to even), else the plain integer.
std::string short_count(std::int64_t value);

// Volumes with M or K (no B step): 2500.0M, 2K, else the plain integer.
std::string volume_text(std::int64_t value);

// Money with B, M or K and a dollar sign: $2.5B, $2M, $950.
std::string money_text(double value);

}  // namespace orvane

#pragma once

// Where the split-consistency targets cut their input in two. Every byte position for short
// inputs; for long ones every position near the start, the end and the given landmarks (where the
// reader changes state) and every 127th elsewhere, so that an input of some kilobytes costs
// milliseconds rather than a quadratic number of copies.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace fuzz {

inline std::vector<std::size_t> cut_positions(std::size_t size,
                                              std::initializer_list<std::size_t> landmarks) {
  constexpr std::size_t EVERY_BELOW = 256;
  constexpr std::size_t NEAR = 16;
  constexpr std::size_t STRIDE = 127;
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 0; cut <= size; ++cut) {
    bool near = size <= EVERY_BELOW || cut % STRIDE == 0 || cut < NEAR || size - cut < NEAR;
    for (const std::size_t mark : landmarks) {
      near = near || (cut + NEAR > mark && cut < mark + NEAR);
    }
    if (near) cuts.push_back(cut);
  }
  return cuts;
}

}  // namespace fuzz

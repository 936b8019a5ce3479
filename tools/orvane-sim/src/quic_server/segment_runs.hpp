#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace orvane::sim {

// Packets laid back to back, taken in runs that the kernel can split again into datagrams of one
// size (UDP segmentation offload): every packet of a run has the first one's size, except the
// last, which may be shorter.
struct SegmentRun {
  std::size_t first = 0;         // index of the run's first packet
  std::size_t count = 0;         // packets in the run
  std::size_t segment_size = 0;  // the size of its first packet
  std::size_t bytes = 0;         // the run's bytes in all
};

// Cuts `sizes` into runs of at most `max_segments` packets and `max_bytes` bytes each.
std::vector<SegmentRun> segment_runs(std::span<const std::size_t> sizes, std::size_t max_segments,
                                     std::size_t max_bytes);

}  // namespace orvane::sim

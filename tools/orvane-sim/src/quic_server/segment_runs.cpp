/*
 * Builds the runs greedily in one pass: each packet either extends the last run or starts a new
 * one.
 */
#include "quic_server/segment_runs.hpp"

namespace orvane::sim {

std::vector<SegmentRun> segment_runs(std::span<const std::size_t> sizes, std::size_t max_segments,
                                     std::size_t max_bytes) {
  std::vector<SegmentRun> runs;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A shorter packet closes its run, as the next one finds a previous size unlike segment_size:
    // 1200, 1200, 500, 500 gives runs of 3 and 1.
    const bool extends = !runs.empty() && runs.back().count < max_segments &&
                         runs.back().bytes + sizes[i] <= max_bytes &&
                         sizes[i - 1] == runs.back().segment_size &&
                         sizes[i] <= runs.back().segment_size;
    if (extends) {
      ++runs.back().count;
      runs.back().bytes += sizes[i];
    } else {
      runs.push_back({i, 1, sizes[i], sizes[i]});
    }
  }
  return runs;
}

}  // namespace orvane::sim

// How the QUIC server cuts a connection's packets into runs for UDP segmentation offload: the
// kernel splits a run back into datagrams of its first packet's size, the last one possibly
// shorter, so a run may hold nothing else.
#include "quic_server/segment_runs.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace orvane::sim {
namespace {

struct RunCase {
  const char* name;
  std::vector<std::size_t> sizes;
  std::size_t max_segments;
  std::size_t max_bytes;
  // Each run as {first, count, segment_size, bytes}.
  std::vector<SegmentRun> expected;
};

TEST(SegmentRuns, RunsHoldOneSizeAndEndAtAShorterPacketOrALimit) {
  const std::vector<RunCase> cases = {
      {"no packets", {}, 64, 65000, {}},
      {"one packet", {900}, 64, 65000, {{0, 1, 900, 900}}},
      {"full packets and a short last one",
       {1452, 1452, 1452, 300},
       64,
       65000,
       {{0, 4, 1452, 4656}}},
      {"a short packet ends its run",
       {1452, 300, 1452},
       64,
       65000,
       {{0, 2, 1452, 1752}, {2, 1, 1452, 1452}}},
      {"a longer packet starts a run",
       {300, 1452, 1452},
       64,
       65000,
       {{0, 1, 300, 300}, {1, 2, 1452, 2904}}},
      {"the segment limit",
       {100, 100, 100, 100, 100},
       2,
       65000,
       {{0, 2, 100, 200}, {2, 2, 100, 200}, {4, 1, 100, 100}}},
      {"the byte limit", {100, 100, 100, 50}, 64, 250, {{0, 2, 100, 200}, {2, 2, 100, 150}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = segment_runs(c.sizes, c.max_segments, c.max_bytes);
    ASSERT_EQ(runs.size(), c.expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(runs[i].first, c.expected[i].first);
      EXPECT_EQ(runs[i].count, c.expected[i].count);
      EXPECT_EQ(runs[i].segment_size, c.expected[i].segment_size);
      EXPECT_EQ(runs[i].bytes, c.expected[i].bytes);
    }
  }
}

}  // namespace
}  // namespace orvane::sim

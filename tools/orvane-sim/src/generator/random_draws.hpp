#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// The simulator's draws from one seeded engine: the same seed gives the same draws in the same
// order, so a stream can be made again.
class RandomDraws {
 public:
  explicit RandomDraws(std::uint64_t seed) : engine_(seed) {}

  double uniform(double low, double high);
  std::int64_t uniform_int(std::int64_t low, std::int64_t high);  // both ends included
  bool chance(double probability);
  std::size_t index_below(std::size_t size);
  std::size_t weighted(std::span<const double> weights);  // an index, by its weight
  // `wanted` different entries of `pool` (fewer when it is smaller), in a random order.
  std::vector<std::string> distinct_picks(std::span<const std::string_view> pool,
                                          std::size_t wanted);

 private:
  std::mt19937_64 engine_;
};

}  // namespace orvane::sim

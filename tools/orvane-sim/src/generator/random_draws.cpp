/*
 * Every draw here advances the one engine, so adding, removing or reordering calls changes all
 * later draws for the same seed.
 */
#include "generator/random_draws.hpp"

#include <algorithm>

namespace orvane::sim {

double RandomDraws::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(engine_);
}

std::int64_t RandomDraws::uniform_int(std::int64_t low, std::int64_t high) {
  return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
}

bool RandomDraws::chance(double probability) {
  // The draw lies in [0, 1), so a probability of 0 never passes and 1 always does.
  return uniform(0.0, 1.0) < probability;
}

std::size_t RandomDraws::index_below(std::size_t size) {
  // The size must be at least 1; a size of 0 would ask for the invalid range 0 to -1.
  return static_cast<std::size_t>(uniform_int(0, static_cast<std::int64_t>(size) - 1));
}

std::size_t RandomDraws::weighted(std::span<const double> weights) {
  return std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(engine_);
}

std::vector<std::string> RandomDraws::distinct_picks(std::span<const std::string_view> pool,
                                                     std::size_t wanted) {
  std::vector<std::string_view> shuffled(pool.begin(), pool.end());
  std::shuffle(shuffled.begin(), shuffled.end(), engine_);
  // Without the minimum, resize would pad a small pool with empty strings.
  shuffled.resize(std::min(wanted, shuffled.size()));
  return {shuffled.begin(), shuffled.end()};
}

}  // namespace orvane::sim

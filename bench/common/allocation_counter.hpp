#pragma once

#include <cstdint>

namespace orvane::bench {

// Heap allocations made so far by the whole program (every operator new), for the benchmarks'
// allocations-per-item counters. Linking this in replaces the global operator new and delete.
std::uint64_t allocations();

}  // namespace orvane::bench

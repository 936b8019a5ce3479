#pragma once

// The least work any decoder on simdjson's On-Demand front end does for a message: iterate it
// once and consume every value by its type, keeping nothing. Built once per kernel, like the
// decoders, so that it runs the instruction set the decoder picks; the benchmark compares the
// decoder with it to show what the decoding itself costs on top of the walk.

#include <cstddef>
#include <string_view>

namespace orvane::bench {

struct OnDemandWalk;  // a parser and padded buffer, opaque outside its shared object

struct OnDemandWalkKernel {
  OnDemandWalk* (*create)();
  void (*destroy)(OnDemandWalk* walk);
  // The number of values consumed, or 0 when the text is not JSON.
  std::size_t (*walk)(OnDemandWalk& walk, std::string_view text);
};

}  // namespace orvane::bench

#define ORVANE_WALK_EXPORT extern "C" [[gnu::visibility("default")]]
ORVANE_WALK_EXPORT const orvane::bench::OnDemandWalkKernel* orvane_walk_kernel_haswell();
ORVANE_WALK_EXPORT const orvane::bench::OnDemandWalkKernel* orvane_walk_kernel_icelake();

#pragma once

#include <cstdlib>

namespace fuzz {

// A property of the code under test: when it fails, the fuzzer stops here and keeps the input.
inline void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace fuzz

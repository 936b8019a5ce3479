// Any bytes from the terminal through the key decoder: key events, never a crash. Reads may end
// anywhere, so the events must not depend on where they do, with the one exception the decoder
// is built around: an Escape byte that ends a read is the Escape key, not the start of a sequence.
// So one read of everything and two reads split after any byte other than Escape give the same
// keys.
#include "fuzz_check.hpp"
#include "session/keys.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<orvane::KeyEvent> whole;
  orvane::KeyDecoder().feed(input, whole);
  check(whole.size() <= size);
  for (const auto& key : whole) {
    check(key.code == orvane::KeyEvent::Code::character || key.character == 0);
  }
  for (std::size_t cut = 1; cut < size; ++cut) {
    if (input[cut - 1] == '\x1b') continue;
    orvane::KeyDecoder decoder;
    std::vector<orvane::KeyEvent> split;
    decoder.feed(input.substr(0, cut), split);
    decoder.feed(input.substr(cut), split);
    check(split == whole);
  }
  return 0;
}

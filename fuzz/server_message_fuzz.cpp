// Any bytes into decode_server_message: a message or an error, never a crash or a leak. A decoded
// message must survive a second decode unchanged (the decoder keeps no state between messages),
// and decoding over the row of the input before (as the feeds do) must give the same message or
// the same error as a fresh decode.
#include "model/decode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvane::MessageDecoder decoder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = decoder.decode_server_message(text);
  auto second = decoder.decode_server_message(text);
  if (bool(first) != bool(second)) std::abort();
  if (first && *first != *second) std::abort();

  static orvane::ServerMessage reused;
  auto over = decoder.decode_server_message(text, reused);
  if (bool(over) != bool(first)) std::abort();
  if (first && reused != *first) std::abort();
  if (!first && over.error().message() != first.error().message()) std::abort();
  return 0;
}

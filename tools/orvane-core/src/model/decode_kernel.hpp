#pragma once

// The boundary between MessageDecoder and the decoding code compiled for one processor kernel.
// simdjson's On-Demand front end is built for the kernel the compiler targets, so the decoders are
// compiled once per kernel (each copy in a shared object that exports nothing but its entry point)
// and MessageDecoder picks one at run time. Plain C++ types cross the boundary: every copy comes
// from the same sources with the same compiler, only the instruction set differs.

#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"
#include "util/error.hpp"

#include <string_view>

namespace orvane {

struct DecodeParser;  // a kernel's parser and input buffer, opaque outside it

struct DecodeKernel {
  std::string_view name;  // simdjson's name of the kernel the On-Demand code was compiled for
  DecodeParser* (*create)();
  void (*destroy)(DecodeParser* parser);
  // Decodes into `out`, over the alert row it may hold.
  Result<void> (*server_message)(DecodeParser& parser, std::string_view text, ServerMessage& out);
  Result<void> (*feed_message)(DecodeParser& parser, std::string_view text, FeedMessage& out);
  Result<EvaluatedAlert> (*evaluated_alert)(DecodeParser& parser, std::string_view body);
  // Decodes over `out`, whose strings and lists keep their storage.
  Result<void> (*evaluated_alert_over)(DecodeParser& parser, std::string_view body,
                                       EvaluatedAlert& out);
};

}  // namespace orvane

// The entry points: the kernel built with the library's own flags, and those built apart (the only
// symbols their shared objects export).
#define ORVANE_DECODE_EXPORT extern "C" [[gnu::visibility("default")]]
ORVANE_DECODE_EXPORT const orvane::DecodeKernel* orvane_decode_kernel_builtin();
ORVANE_DECODE_EXPORT const orvane::DecodeKernel* orvane_decode_kernel_haswell();
ORVANE_DECODE_EXPORT const orvane::DecodeKernel* orvane_decode_kernel_icelake();

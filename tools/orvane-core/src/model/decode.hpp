#pragma once

#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"
#include "util/error.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orvane {

// Decodes the JSON messages of the feeds. Each feed owns one and reuses it for every message, so
// the parser's buffers are allocated once. Not thread-safe: one owner.
class MessageDecoder {
 public:
  MessageDecoder();
  ~MessageDecoder();
  MessageDecoder(MessageDecoder&&) noexcept;
  MessageDecoder& operator=(MessageDecoder&&) noexcept;

  // One complete `ServerMessage` from a text message; white space may follow it, nothing else.
  // The error's message is the reader's text, mostly followed by where decoding stopped, e.g.
  // "missing field `symbol` at byte 212".
  Result<ServerMessage> decode_server_message(std::string_view text);

  // One complete `EvaluatedAlert` from a message body.
  Result<EvaluatedAlert> decode_evaluated_alert(std::string_view body);

  // The simdjson kernels at work, e.g. "On-Demand: fallback (compiled in); stage 1: icelake
  // (chosen at run time)". On-Demand's kernel is fixed by the compiler flags of the model.
  static std::string kernels();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane

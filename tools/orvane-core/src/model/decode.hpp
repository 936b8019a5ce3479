#pragma once

#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"
#include "util/error.hpp"

#include <memory>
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
  // The error's message is the reader's text, e.g. "missing field `symbol`".
  Result<ServerMessage> decode_server_message(std::string_view text);

  // One complete `EvaluatedAlert` from a message body.
  Result<EvaluatedAlert> decode_evaluated_alert(std::string_view body);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane

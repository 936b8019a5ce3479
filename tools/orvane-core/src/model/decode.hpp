#pragma once

#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"
#include "util/error.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Decodes the JSON messages of the feeds. Each feed owns one and reuses it for every message, so
// the parser's buffers are allocated once. Not thread-safe: one owner.
//
// The decoding code is compiled once per simdjson kernel (fallback, haswell, icelake); a decoder
// uses the best one this processor runs, chosen once when the program first makes one.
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

  // The same into a feed's `message`. The row its handle holds is decoded over (a new one is made
  // when it holds none): its strings and lists keep their storage, so a feed that gets back the
  // rows the display is done with decodes without allocating. The result equals a fresh decode.
  // After an error `message` holds some value of no meaning.
  Result<void> decode_server_message(std::string_view text, FeedMessage& message);

  // One complete `EvaluatedAlert` from a message body.
  Result<EvaluatedAlert> decode_evaluated_alert(std::string_view body);

  // The same over `alert`: its strings and lists keep their storage (the details are made anew),
  // and the result equals a fresh decode. After an error `alert` holds some value of no meaning.
  Result<void> decode_evaluated_alert(std::string_view body, EvaluatedAlert& alert);

  // A decoder on the named kernel, for comparing them; none when this build or processor lacks it.
  static std::optional<MessageDecoder> with_kernel(std::string_view name);

  // The kernels of this build that this processor runs, best first.
  static std::vector<std::string_view> kernels_here();

  // The name of the kernel this decoder uses, e.g. "icelake".
  std::string_view kernel() const;

  // The simdjson kernels at work, e.g. "On-Demand: icelake (chosen at run time from icelake,
  // haswell, fallback); stage 1: icelake".
  static std::string kernels();

 private:
  struct State;
  explicit MessageDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace orvane

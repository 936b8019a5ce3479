#pragma once

#include "util/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// The authentication response line, taken from the bidirectional stream's bytes as they arrive.
// Bytes after the line feed are left where they are: the stream is not read past the line.
class ResponseLine {
 public:
  ResponseLine();

  // Takes bytes from the front of `bytes` up to and including the first line feed. Returns true
  // once the line is complete, false while more bytes are needed; fails with "Response too large"
  // as soon as the line holds more than MAX_AUTH_RESPONSE bytes.
  Result<bool> take(std::string_view& bytes);

  // The complete line without its line feed; fails when it is not valid UTF-8.
  Result<std::string> line() &&;

  // The failure of a stream that ended or failed before the line feed.
  static Error stream_failed(std::string_view stream_error);

 private:
  std::string buffer_;
  bool complete_ = false;
};

// Whether the response accepts the client: the line holds the quoted word "ok".
bool auth_accepted(std::string_view line);

}  // namespace orvane

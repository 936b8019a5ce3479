#pragma once

#include "util/error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// One step of a scripted QUIC session: the raw bytes of one unidirectional stream, or the close
// of the connection.
struct ScriptStep {
  enum class Kind { stream, close };
  Kind kind = Kind::stream;
  std::string bytes;
  bool fin = true;  // the stream is ended after its bytes
};

// Reads a script, one step per line. A stream line is made of tokens separated by spaces:
// u32:N (N as 4 big-endian bytes), text:T (T as it is), hex:HH.. (bytes), fill:N (N times 'x'),
// frame:T (T with its length before it) and nofin (the stream is left open). A line "close"
// closes the connection; a line "message T" sends the rest of the line T, spaces included, with its
// length before it. Empty lines and lines starting with '#' are skipped.
Result<std::vector<ScriptStep>> parse_quic_script(std::string_view text);

}  // namespace orvane::sim

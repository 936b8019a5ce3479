/*
 * Validates a text in one simdjson pass and turns failure into a fixed message.
 */
#include "quic/utf8_check.hpp"

#include <simdjson.h>

namespace orvane {

std::optional<std::string> utf8_error(std::string_view text) {
  if (simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
  return std::string("invalid UTF-8 sequence");
}

}  // namespace orvane

/*
 * Builds the one-line JSON authentication request by escaping the key straight into the text
 * between a fixed opening and closing.
 */
#include "quic/auth_request.hpp"

#include <fmt/format.h>

namespace orvane {

void append_json_string_body(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
}

std::string auth_request(std::optional<std::string_view> api_key) {
  std::string request = R"({"action":"auth","api_key":")";
  append_json_string_body(request, api_key.value_or(std::string_view()));
  request += "\"}\n";
  return request;
}

}  // namespace orvane

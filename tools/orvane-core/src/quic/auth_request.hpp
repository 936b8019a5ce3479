#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The authentication line: {"action":"auth","api_key":"..."} and a line feed. The key is written
// as a JSON string, so that a quote or backslash in it cannot add fields; a missing key is "".
std::string auth_request(std::optional<std::string_view> api_key);

// Appends `text` as the inside of a JSON string: quote, backslash and control characters escaped,
// every other byte as it is.
void append_json_string_body(std::string& out, std::string_view text);

}  // namespace orvane

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The error text when `text` is not valid UTF-8, nothing when it is.
std::optional<std::string> utf8_error(std::string_view text);

}  // namespace orvane

#pragma once

// The same records decoded the common way, with nlohmann::json: parse a whole tree, then take the
// fields out of it. The yardstick for the simdjson decoder; not used by the program.

#include "model/evaluated_alert.hpp"
#include "model/server_message.hpp"

#include <string_view>

namespace orvane::bench {

// Throws on malformed input, as nlohmann::json does.
ServerMessage nlohmann_server_message(std::string_view text);
EvaluatedAlert nlohmann_evaluated_alert(std::string_view text);

}  // namespace orvane::bench

#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The server messages as JSON texts: one object with "type" and, except for pings, "data".
namespace orvane::sim {

std::string alert_message(const nlohmann::ordered_json& row);
std::string news_context_message(const nlohmann::ordered_json& context);
std::string status_message(bool connected);
std::string ping_message();

// Whether a client's text is the application-level pong, {"type":"Pong"}.
bool is_pong(std::string_view text);

}  // namespace orvane::sim

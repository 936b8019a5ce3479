/*
 * Wraps a payload under "type" and "data" for each outgoing message that carries one, and
 * recognises the client's pong by parsing the text rather than comparing it, so spacing and extra
 * keys do not matter.
 */
#include "generator/messages.hpp"

namespace orvane::sim {
namespace {

std::string envelope(std::string_view type, const nlohmann::ordered_json& data) {
  nlohmann::ordered_json message = {{"type", type}, {"data", data}};
  return message.dump();
}

}  // namespace

std::string alert_message(const nlohmann::ordered_json& row) {
  return envelope("Alert", row);
}

std::string news_context_message(const nlohmann::ordered_json& context) {
  return envelope("NewsContext", context);
}

std::string status_message(bool connected) {
  return envelope("Status", nlohmann::ordered_json{{"connected", connected}});
}

std::string ping_message() {
  return nlohmann::ordered_json{{"type", "Ping"}}.dump();
}

bool is_pong(std::string_view text) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // gives false instead of throwing.
  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return false;
  const auto type = parsed.find("type");
  return type != parsed.end() && type->is_string() && type->get<std::string>() == "Pong";
}

}  // namespace orvane::sim

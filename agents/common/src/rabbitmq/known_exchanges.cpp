/*
 * Looks an exchange name up in the fixed list by linear search and builds the refusal text, which
 * names the whole list in its declared order.
 */
#include "rabbitmq/known_exchanges.hpp"

#include <algorithm>

namespace tessaline_common {

bool is_known_exchange(std::string_view exchange) {
  return std::find(KNOWN_EXCHANGES.begin(), KNOWN_EXCHANGES.end(), exchange) !=
         KNOWN_EXCHANGES.end();
}

std::string unknown_exchange_message(std::string_view exchange) {
  std::string text = "Unknown exchange '";
  text += exchange;
  text +=
      "'. Exchange must be declared in KNOWN_EXCHANGES whitelist (common/src/rabbitmq). Known "
      "exchanges: ";
  for (std::size_t i = 0; i < KNOWN_EXCHANGES.size(); ++i) {
    // The separator goes before each name but the first, so none trails.
    if (i > 0) text += ", ";
    text += KNOWN_EXCHANGES[i];
  }
  return text;
}

}  // namespace tessaline_common

/*
 * Builds Alert messages of a chosen size for a scripted server to send, and checks a captured
 * screen for their symbols in order.
 */
#include "alert_script.hpp"

#include <fmt/format.h>

namespace orvane::test {

std::string alert_message(std::string_view symbol, std::size_t size) {
  const std::string head = fmt::format(
      R"({{"type":"Alert","data":{{"timestamp":"2026-02-27T14:22:44Z","symbol":"{}",)"
      R"("alert_type":"hod_break","alert_type_code":"H","alert_type_display":"HOD Break",)"
      R"("price":4.25,"move_amount":0.35,"move_percent":8.97,"volume":1250000,)"
      R"("volume_display":"1.2M","volume_ratio":3.4,"tier":"A","tier_display":"A",)"
      R"("details":"HOD x2","recommendation":"TAKE","confidence_score":0.82,)"
      R"("reasoning":["volume"])",
      symbol);
  const std::string tail = "}}";
  if (size == 0) return head + tail;
  const std::string pad_open = R"(,"padding":")";
  const std::string pad_close = "\"";
  // The bytes present before any padding. With fixed at 500, a size of 600 adds 100 x's; a size
  // below 500 adds none and gives 500 bytes.
  const std::size_t fixed = head.size() + pad_open.size() + pad_close.size() + tail.size();
  return head + pad_open + std::string(size > fixed ? size - fixed : 0, 'x') + pad_close + tail;
}

bool drawn_in_order(const std::string& screen, const std::vector<std::string>& symbols) {
  std::size_t from = 0;
  for (const std::string& symbol : symbols) {
    const auto at = screen.find(" " + symbol + " ", from);
    if (at == std::string::npos) return false;
    // This lands on the symbol's last character, so the space after it can also open the next
    // match.
    from = at + symbol.size();
  }
  return true;
}

}  // namespace orvane::test

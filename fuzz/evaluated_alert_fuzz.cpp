// Any bytes into decode_evaluated_alert, and every decoded alert through from_evaluated and the
// date-time writer: results or errors, never a crash, a leak or undefined behaviour. The row draws
// no control byte but the table's own.
#include "drawn_row_check.hpp"
#include "model/alert_row.hpp"
#include "model/decode.hpp"
#include "model/rfc3339.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvane::MessageDecoder decoder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto alert = decoder.decode_evaluated_alert(text);
  if (!alert) return 0;
  const orvane::AlertRow row = orvane::AlertRow::from_evaluated(*alert);
  // The written time stamp reads back as the same instant; one that an offset carried out of the
  // years 0000 to 9999 is written in the expanded form, with a sign, which RFC 3339 lacks.
  const std::string written = orvane::format_rfc3339(alert->timestamp);
  const bool expanded = written[0] == '-' || written[0] == '+';
  auto back = orvane::parse_rfc3339(written);
  if (expanded == static_cast<bool>(back)) std::abort();
  if (back && *back != alert->timestamp) std::abort();
  if (row.symbol != alert->symbol) std::abort();
  fuzz::check_drawn_row(row);
  return 0;
}

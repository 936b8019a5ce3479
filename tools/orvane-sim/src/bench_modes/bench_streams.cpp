/*
 * Builds the texts of the benchmark streams by overwriting the symbol of generated alerts after
 * they are drawn, so the generator's random sequence is not disturbed. The same seed, count and
 * stamp therefore give the same burst.
 */
#include "bench_modes/bench_streams.hpp"

#include "generator/messages.hpp"
#include "ws_server/server_frame.hpp"

#include <fmt/format.h>

namespace orvane::sim {

std::vector<std::string> burst_messages(std::uint64_t seed, std::uint64_t count, Instant stamp) {
  AlertGenerator generator(seed);
  std::vector<std::string> messages;
  messages.reserve(count);
  for (std::uint64_t i = 1; i <= count; ++i) {
    auto row = generator.next_alert(stamp);
    if (i == count) row["symbol"] = BURST_LAST_SYMBOL;
    messages.push_back(alert_message(row));
  }
  return messages;
}

std::string framed_burst(std::uint64_t seed, std::uint64_t count, Instant stamp) {
  // A first message of 400 bytes reserves 516 for each one, which leaves room for frame headers
  // and somewhat longer texts.
  std::string framed;
  for (const std::string& text : burst_messages(seed, count, stamp)) {
    // Reserve once the size of a message is known, so the whole burst is one allocation.
    if (framed.empty()) framed.reserve((text.size() + text.size() / 4 + 16) * count);
    append_text_frame(framed, text);
  }
  return framed;
}

std::string paced_symbol(std::uint64_t index) {
  // Pads but does not cut: 42 gives P00042, while 100000 would give seven characters.
  return fmt::format("P{:05}", index);
}

std::string alert_with_symbol(AlertGenerator& generator, std::string_view symbol, Instant stamp) {
  auto row = generator.next_alert(stamp);
  row["symbol"] = symbol;
  return alert_message(row);
}

}  // namespace orvane::sim

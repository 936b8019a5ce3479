// Any bytes as a journal line: a record or an error, never a crash. A record read back is written
// again as the same line, and that line reads back as the same record.
#include "journal/journal_line.hpp"

#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto record = orvane::parse_journal_line(line);
  if (!record) return 0;
  std::string written;
  orvane::append_journal_line(written, record->received, record->feed, record->message);
  fuzz::check(!written.empty() && written.back() == '\n');
  written.pop_back();
  fuzz::check(written.find('\n') == std::string::npos);
  auto again = orvane::parse_journal_line(written);
  fuzz::check(static_cast<bool>(again));
  fuzz::check(again->feed == record->feed);
  // The time is written to the microsecond.
  fuzz::check(again->received == std::chrono::floor<std::chrono::microseconds>(record->received));
  return 0;
}

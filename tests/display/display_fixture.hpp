#pragma once

// Shared helpers of the display tests: a sink that records every write and flush, a fixed
// clock, hand-built rows, and a comparison that names the first differing line.

#include "display/display.hpp"
#include "model/alert_row.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

// Records the calls in order: each write as its bytes, each flush as a lone "<flush>" entry.
class CaptureSink final : public OutputSink {
 public:
  void write(std::string_view bytes) override {
    events.emplace_back(bytes);
    ++writes;
  }
  void flush() override { events.emplace_back(FLUSH); }

  // Everything written, flushes left out.
  std::string text() const;
  void reset() {
    events.clear();
    writes = 0;
  }

  static constexpr std::string_view FLUSH = "<flush>";
  std::vector<std::string> events;
  int writes = 0;
};

// 2026-02-27 at the given UTC time, seen from a zone one hour east of UTC.
LocalTime local_time(int hour, int minute, int second);

// A display writing into two capture sinks, its status clock fixed at 09:05:03 local time.
struct DisplayRig {
  explicit DisplayRig(DisplayConfig config);
  CaptureSink out;
  CaptureSink err;
  AlertDisplay display;
};

DisplayConfig display_config(DisplayMode mode, std::uint64_t lines, std::uint64_t max_alerts = 100,
                             std::string min_tier = "C", bool audio = false);

// A tier-A HOD-break row for `symbol` with every optional column filled: alert time 15:22:44,
// bar time 15:22:00, $12.50, +3.46%, volume 1.2M at 4.2x, US, float 12.3M(15%), no split date,
// company "Acme Corp", sector "Technology", industry "Software", source "polygon".
AlertRow full_row(std::string symbol = "ABCD");

// A tier-B LOD-break row with every optional field empty.
AlertRow bare_row(std::string symbol = "WXYZ");

// Escape sequences, the bell and carriage returns spelled as <names> so that expected texts can
// be written and read: "\r\e[K" is <line>, "\e[36m" <cyan>, "\e[14A" <up 14>, "\r\e[J"
// <erase below>, "\e[H" <home>, "\e[5;1H" <row 5>, "\e[?1049h" <alternate screen>, and so on.
std::string visible(std::string_view bytes);

// Compares two visible texts line by line; on a difference it fails the test, naming the first
// differing line and showing both versions of it.
void expect_same_text(std::string_view expected, std::string_view actual);

// Reads tests/fixtures/display/<name>.
std::string fixture(std::string_view name);

// The line of `text` with the given index (0 is the first); empty when there are fewer lines.
std::string line_of(std::string_view text, std::size_t index);

// Code points of a visible line after its <names> are removed: the columns it takes on screen.
std::size_t screen_columns(std::string_view visible_line);

}  // namespace orvane::test

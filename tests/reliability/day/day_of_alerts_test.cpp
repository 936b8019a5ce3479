// A trading day's worth of alerts in one sitting: the program draws them all and its memory stays
// flat once the display's list is full, so that a terminal left open for days does not grow.
#include "background_process.hpp"
#include "polling.hpp"
#include "process.hpp"
#include "process_memory.hpp"
#include "reliability_record.hpp"
#include "temp_dir.hpp"
#include "tmux_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace test;

// orvane-sim's burst ends with this symbol.
constexpr const char* LAST_SYMBOL = "ZZLAST";

TEST(DayOfAlerts, AMillionAlertsAreDrawnWithFlatMemory) {
  const std::uint64_t count = reliability_short_form() ? 100'000 : 1'000'000;
  const TempDir dir;
  dir.write("orvane.toml",
            "[agent]\n[display]\ndisplay_mode = \"compact\"\ndisplay_lines = 3\nmin_tier = \"C\"\n"
            "audio_alerts = false\n");
  BackgroundProcess sim({binary_path("orvane-sim"), "--port", "0", "--mode", "burst", "--count",
                         std::to_string(count), "--seed", "11", "--log-level", "warn"});
  const std::string listening = sim.first_line(120s);
  ASSERT_TRUE(listening.starts_with("listening ")) << listening << sim.log();
  const std::string url = "ws://" + listening.substr(10) + "/api/ws/alerts";

  TmuxSession terminal("cd " + dir.path() + " && " + binary_path("orvane") + " --websocket-url " +
                           url + "; echo EXIT=$?; sleep 600",
                       120, 40);
  const pid_t pid = wait_for_descendant(terminal.pane_pid(), "orvane", 5s);
  ASSERT_GT(pid, 0) << terminal.capture();

  // Memory every 100 ms until the last alert of the burst is on the screen. From the first
  // quarter of the run to its end the list is full: a cost per alert would show as growth
  // (1,000,000 alerts at 4 bytes each is about 4 MiB).
  MemoryWatch watch(pid);
  const auto began = std::chrono::steady_clock::now();
  const bool drawn = terminal.wait_for(LAST_SYMBOL, 300s);
  const double seconds = seconds_since(began);
  const auto memory = watch.stop();
  ASSERT_TRUE(drawn) << terminal.capture();
  ASSERT_TRUE(memory) << "orvane ended, or the burst was over before memory could be watched\n"
                      << terminal.capture();
  EXPECT_LE(memory->growth_kib(), 2048) << memory->describe();

  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();

  // Thousands apart, as the table reads.
  std::string shown = std::to_string(count);
  for (auto at = static_cast<std::ptrdiff_t>(shown.size()) - 3; at > 0; at -= 3) {
    shown.insert(static_cast<std::size_t>(at), ",");
  }
  record_reliability({.feed = "WebSocket",
                      .fault = shown + " alerts in one burst (a trading day's worth)",
                      .behaviour = fmt::format("the last drawn on top after {:.0f} s; {}", seconds,
                                               memory->describe()),
                      .recovery_seconds = std::nullopt,
                      // Only the last alert is seen here; the burst cases count every one.
                      .alerts_lost = std::nullopt,
                      .crashes = 0});
}

}  // namespace
}  // namespace orvane

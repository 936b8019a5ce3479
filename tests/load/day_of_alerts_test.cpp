// A trading day's worth of alerts in one sitting: the program draws them all and its memory stays
// flat once the display's list is full, so that a terminal left open for days does not grow.
#include "../e2e/tmux_session.hpp"
#include "background_process.hpp"
#include "process.hpp"
#include "reliability_record.hpp"
#include "temp_dir.hpp"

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

// Resident memory of a process in KiB, or nullopt once it has gone.
std::optional<long> resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

// The pid of the orvane started by the pane's shell.
std::optional<int> orvane_pid(const TmuxSession& terminal) {
  const auto found =
      run_process({"/usr/bin/pgrep", "-P", std::to_string(terminal.pane_pid()), "-x", "orvane"});
  if (found.exit_status != 0) return std::nullopt;
  return std::stoi(found.out);
}

struct Sample {
  std::chrono::steady_clock::time_point at;
  long kib = 0;
};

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
  std::optional<int> pid;
  for (int i = 0; i < 100 && !pid; ++i) {
    std::this_thread::sleep_for(50ms);
    pid = orvane_pid(terminal);
  }
  ASSERT_TRUE(pid) << terminal.capture();

  // Memory every 100 ms until the last alert of the burst is on the screen.
  std::vector<Sample> samples;
  const auto began = std::chrono::steady_clock::now();
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() - began < 300s) {
    const auto kib = resident_kib(*pid);
    ASSERT_TRUE(kib) << "orvane ended during the burst\n" << terminal.capture();
    samples.push_back({std::chrono::steady_clock::now(), *kib});
    drawn = terminal.capture().find(LAST_SYMBOL) != std::string::npos;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(drawn) << terminal.capture();
  ASSERT_GE(samples.size(), 4u) << "the burst was over before memory could be watched";

  // From the first quarter of the run to its end the list is full: a cost per alert would show as
  // growth (1,000,000 alerts at 4 bytes each is about 4 MiB).
  const auto quarter = began + (samples.back().at - began) / 4;
  const auto settled = std::find_if(samples.begin(), samples.end(),
                                    [&](const Sample& sample) { return sample.at >= quarter; });
  const long settled_kib = settled->kib;
  const long end_kib = resident_kib(*pid).value_or(samples.back().kib);
  const long peak_kib =
      std::max_element(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        return a.kib < b.kib;
      })->kib;
  EXPECT_LE(end_kib - settled_kib, 2048)
      << "memory grew from " << settled_kib << " KiB to " << end_kib << " KiB";

  terminal.send_keys({"q"});
  ASSERT_TRUE(terminal.wait_for("EXIT=0", 15s)) << terminal.capture();

  // Thousands apart, as the table reads.
  std::string shown = std::to_string(count);
  for (auto at = static_cast<std::ptrdiff_t>(shown.size()) - 3; at > 0; at -= 3) {
    shown.insert(static_cast<std::size_t>(at), ",");
  }
  const double seconds = std::chrono::duration<double>(samples.back().at - began).count();
  record_reliability(
      {.feed = "WebSocket",
       .fault = shown + " alerts in one burst (a trading day's worth)",
       .behaviour = fmt::format("the last drawn on top after {:.0f} s; memory {:.1f} MiB after the "
                                "first quarter, {:.1f} MiB at the end (peak {:.1f} MiB)",
                                seconds, settled_kib / 1024.0, end_kib / 1024.0, peak_kib / 1024.0),
       .recovery_seconds = std::nullopt,
       // Only the last alert is seen here; the burst cases count every one.
       .alerts_lost = std::nullopt,
       .crashes = 0});
}

}  // namespace
}  // namespace orvane

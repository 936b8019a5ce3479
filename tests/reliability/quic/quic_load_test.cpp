// A burst of 100,000 alerts over the QUIC feed, one stream each, drawn in a real terminal: none
// lost, the newest in the order they were sent (the short form sends 10,000); and memory flat
// through a burst longer than the list.
#include "alert_script.hpp"
#include "bench_modes/bench_streams.hpp"
#include "orvane_log.hpp"
#include "polling.hpp"
#include "quic_fixture.hpp"
#include "reliability_record.hpp"
#include "test_ca.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t SEED = 17;
constexpr std::size_t SHOWN = 10;

// The symbols of the burst's last `n` alerts, newest first, as the table draws them.
std::vector<std::string> newest_symbols(std::uint64_t count, std::size_t n) {
  const auto messages = sim::burst_messages(SEED, count, std::chrono::system_clock::now());
  std::vector<std::string> symbols;
  for (auto it = messages.rbegin(); it != messages.rend() && symbols.size() < n; ++it) {
    symbols.push_back(nlohmann::json::parse(*it)["data"]["symbol"].get<std::string>());
  }
  return symbols;
}

// orvane-sim serving `count` alerts as fast as stream credit allows, the same burst every time.
test::QuicServer burst_server(const test::TestCa& ca, std::uint64_t count) {
  return test::QuicServer(
      ca, {"--mode", "burst", "--count", std::to_string(count), "--seed", std::to_string(SEED)}, 0,
      120s);
}

TEST(QuicLoad, ABurstOfAlertsIsDrawnCompleteAndInOrder) {
  const std::uint64_t count = test::reliability_short_form() ? 10'000 : 100'000;
  // The expected symbols are worked out while the server makes the same burst.
  auto newest = std::async(std::launch::async, newest_symbols, count, SHOWN);
  test::TestCa ca;
  ca.issue("local", "DNS:localhost,IP:127.0.0.1");
  test::QuicServer server = burst_server(ca, count);
  const auto started = std::chrono::steady_clock::now();
  test::QuicTerminal orvane(ca, fmt::format("quic://127.0.0.1:{}", server.port()),
                            fmt::format("display_lines = {}\nmax_alerts = {}\n", SHOWN, count));
  const test::OrvaneLog log = orvane.log();
  ASSERT_TRUE(orvane.wait_for(fmt::format("{} alerts (standard)", count), 180s))
      << orvane.screen() << server.log();
  const double seconds = test::seconds_since(started);
  std::this_thread::sleep_for(200ms);

  const std::string screen = orvane.screen();
  EXPECT_EQ(orvane.alerts(), count) << screen;
  const std::vector<std::string> symbols = newest.get();
  ASSERT_EQ(symbols.front(), sim::BURST_LAST_SYMBOL);
  EXPECT_TRUE(test::drawn_in_order(screen, symbols)) << screen;
  EXPECT_TRUE(orvane.frame_intact()) << screen;
  EXPECT_TRUE(server.wait_log(fmt::format("client 1: burst of {} alerts written", count), 5s))
      << server.log();
  EXPECT_TRUE(log.starting("ERROR", "QUIC").empty()) << log.text();
  EXPECT_TRUE(log.starting("WARN", "QUIC").empty()) << log.text();
  const std::uint64_t drawn = orvane.alerts().value_or(0);
  EXPECT_TRUE(orvane.quit(10s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();

  test::record_reliability(test::ReliabilityRow{
      "QUIC", fmt::format("burst of {} alerts, one stream each", count),
      fmt::format("all drawn, newest in order, {:.1f} s from start to the last", seconds),
      std::nullopt, count - std::min(drawn, count), 0});
}

// A burst far longer than the list: once the list is full, memory stays where it is, ours and the
// library's (which frees each stream once it is finished and read). Each alert comes on a stream
// of its own. The short form keeps the full count: a shorter burst would be over before memory
// could be watched.
TEST(QuicLoad, MemoryStaysFlatThroughABurstLongerThanTheList) {
  constexpr std::uint64_t COUNT = 200'000;
  constexpr long GROWTH_LIMIT_KIB = 2048;
  test::TestCa ca;
  ca.issue("local", "DNS:localhost,IP:127.0.0.1");
  test::QuicServer server = burst_server(ca, COUNT);
  test::QuicTerminal orvane(ca, fmt::format("quic://127.0.0.1:{}", server.port()),
                            "display_lines = 3\nmax_alerts = 1000\n");
  const test::OrvaneLog log = orvane.log();
  const pid_t pid = orvane.pid(5s);
  ASSERT_GT(pid, 0) << orvane.screen();
  test::MemoryWatch watch(pid);
  const auto started = std::chrono::steady_clock::now();
  const bool drawn = orvane.wait_for(sim::BURST_LAST_SYMBOL, 180s);
  const double seconds = test::seconds_since(started);
  const auto memory = watch.stop();
  ASSERT_TRUE(drawn) << orvane.screen() << server.log();
  ASSERT_TRUE(memory) << "orvane ended, or the burst was over before memory could be watched";
  EXPECT_EQ(orvane.alerts(), 1000U) << orvane.screen();  // the list is full
  EXPECT_LT(memory->growth_kib(), GROWTH_LIMIT_KIB) << memory->describe();
  EXPECT_TRUE(orvane.quit(10s)) << orvane.screen();
  EXPECT_TRUE(orvane.ended_cleanly()) << orvane.screen();

  test::record_reliability(test::ReliabilityRow{
      "QUIC", fmt::format("burst of {} alerts into a list of 1,000", COUNT),
      fmt::format("the last drawn on top after {:.0f} s; {}: flat once the list is full", seconds,
                  memory->describe()),
      std::nullopt, std::nullopt, 0});
}

}  // namespace
}  // namespace orvane

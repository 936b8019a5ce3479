// The way of a WebSocket or QUIC alert inside the program, without the network: decode the
// message text, hold it in the feed's batch, queue the batch on the alert channel, take it in the
// main loop and add it to a full list of 1000 rows, with one redraw per batch. Counters:
// allocations per alert (every operator new on the way) and the time per alert.

#include "allocation_counter.hpp"
#include "display/display.hpp"
#include "feed/alert_channel.hpp"
#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"
#include "model/decode.hpp"
#include "model_fixture.hpp"
#include "session/alert_intake.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orvane;

class NullSink final : public OutputSink {
 public:
  void write(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void flush() override {}
};

LocalTime fixed_time() {
  return LocalTime{UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 2 / 27}},
                   std::chrono::hours(1)};
}

// The fixture with a symbol of its own per message, so that every row differs.
// Nothing these messages make is worth a line here.
struct SilentLog {
  static void parse_failed(std::string_view, std::string_view) {}
  static void news(std::string_view) {}
  static void status(bool) {}
};

std::vector<std::string> messages(std::size_t count) {
  const std::string text = bench::model_fixture("alert_message.json");
  const std::size_t at = text.find("\"NVDA\"");
  if (at == std::string::npos) throw std::runtime_error("the fixture's symbol moved");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(text.substr(0, at) + fmt::format("\"N{:03}\"", i % 1000) + text.substr(at + 6));
  }
  return out;
}

void Pipeline_message_to_display(benchmark::State& state) {
  const auto batch = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> texts = messages(batch);
  NullSink out;
  NullSink err;
  DisplayConfig config;
  config.audio_alerts = false;
  AlertDisplay display(config, {&out, &err, fixed_time});
  AlertChannel channel = AlertChannel::create();
  MessageDecoder decoder;
  AlertIntake intake;
  EventBatch events(channel.sender);

  const auto one_batch = [&] {
    for (const std::string& text : texts)
      dispatch_server_message(text, decoder, events, SilentLog{});
    events.flush();
    while (serve_alerts(display, channel.receiver, intake) == Served::something) {
    }
  };
  // Fill the list first: what is measured is a list that drops a row for every row it adds.
  while (display.alerts().size() < config.max_alerts) one_batch();
  if (display.alerts().size() != config.max_alerts) state.SkipWithError("the list did not fill");

  const std::uint64_t before = bench::allocations();
  for (auto _ : state) one_batch();
  const double alerts = static_cast<double>(state.iterations()) * static_cast<double>(batch);
  state.counters["allocs_per_alert"] =
      benchmark::Counter(static_cast<double>(bench::allocations() - before) / alerts);
  state.SetItemsProcessed(static_cast<std::int64_t>(alerts));
}

BENCHMARK(Pipeline_message_to_display)->Arg(1)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();

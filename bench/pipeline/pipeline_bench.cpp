// The way of a WebSocket or QUIC alert inside the program, without the network: decode the
// message text, hold it in the feed's batch, queue the batch on the alert channel, take it in the
// main loop and add it to a full list of 1000 rows, with one redraw per batch. Counters:
// allocations per alert (every operator new on the way) and the time per alert.
//
// And the start of a run with a journal: a day of it (100,000 lines, one in ten a news update)
// restored into the table before the feed starts.

#include "allocation_counter.hpp"
#include "display/display.hpp"
#include "feed/alert_channel.hpp"
#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"
#include "journal/journal_line.hpp"
#include "model/decode.hpp"
#include "model_fixture.hpp"
#include "session/alert_intake.hpp"
#include "session/journal_restore.hpp"

#include <stdlib.h>
#include <unistd.h>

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

// A journal file of `lines` lines in /tmp, removed when it goes.
class DayOfJournal {
 public:
  explicit DayOfJournal(std::size_t lines) {
    char name[] = "/tmp/orvane-bench-journal-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a journal file");
    path_ = name;
    const std::vector<std::string> alerts = messages(1000);
    const std::string news =
        R"({"type":"NewsContext","data":{"symbol":"N009","timestamp":"2026-02-27T14:22:44Z",)"
        R"("has_breaking_news":true,"articles":[{"provider":"wire","article_id":"a1",)"
        R"("headline":"N009 wins approval","article_time":"2026-02-27T14:20:00Z",)"
        R"("matched_keywords":["fda"]}],"lookback_minutes":30,"keywords":["fda"]}})";
    std::string text;
    const UtcTime start{std::chrono::sys_days{std::chrono::year{2026} / 2 / 27}};
    for (std::size_t i = 0; i < lines; ++i) {
      const std::string& message = i % 10 == 9 ? news : alerts[i % alerts.size()];
      append_journal_line(text, start + std::chrono::milliseconds(i * 200), "websocket", message);
    }
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ::close(fd);
      throw std::runtime_error("cannot write the journal file");
    }
    ::close(fd);
  }
  DayOfJournal(const DayOfJournal&) = delete;
  DayOfJournal& operator=(const DayOfJournal&) = delete;
  ~DayOfJournal() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Pipeline_restore_a_day_of_journal(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const DayOfJournal journal(lines);
  NullSink out;
  NullSink err;
  DisplayConfig config;
  for (auto _ : state) {
    AlertDisplay display(config, {&out, &err, fixed_time});
    const RestoreSummary restored = restore_from_journal(display, {journal.path()}, std::nullopt);
    // Every line is handed over (an alert, or news folded into the rows of its symbol).
    if (restored.alerts != lines || display.alerts().size() != config.max_alerts) {
      state.SkipWithError("the journal did not restore");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}

BENCHMARK(Pipeline_restore_a_day_of_journal)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

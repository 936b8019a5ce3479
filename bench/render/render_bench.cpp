// Cost of one redraw of the alert table and of one add_alert on a full list of 1000 rows.
// Counters: bytes and sink writes per redraw (the target is exactly one write).

#include "allocation_counter.hpp"
#include "display/display.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvane::AlertDisplay;
using orvane::AlertRow;
using orvane::DisplayConfig;
using orvane::DisplayMode;
using orvane::LocalTime;

class CountingSink final : public orvane::OutputSink {
 public:
  void write(std::string_view text) override {
    ++writes;
    bytes += static_cast<std::int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  void flush() override { ++flushes; }

  std::int64_t writes = 0;
  std::int64_t bytes = 0;
  std::int64_t flushes = 0;
};

LocalTime fixed_time() {
  using namespace std::chrono;
  return LocalTime{orvane::UtcTime{sys_days{year{2026} / 2 / 27}} + hours(14) + minutes(22),
                   hours(1)};
}

// Rows of every shape the table draws: news with keywords, company lines, empty columns.
AlertRow sample_row(int i) {
  AlertRow row;
  row.timestamp = fixed_time();
  row.symbol = "SYM" + std::to_string(i % 1000);
  row.alert_type = static_cast<orvane::AlertType>(i % 7);
  row.alert_type_code = std::string(orvane::info(row.alert_type).code);
  row.price = 12.34 + i;
  row.move_percent = (i % 2 == 0 ? 1 : -1) * 3.21;
  row.volume_display = "1.2M";
  row.volume_ratio = i % 5 == 0 ? 1234.0 : 4.5;
  row.tier = static_cast<orvane::QualityTier>(i % 3);
  row.tier_display = std::string(orvane::info(row.tier).letter);
  if (i % 3 != 2) {
    row.bar_timestamp = fixed_time();
    row.country = "US";
    row.float_display = "12.3M(15%)";
    row.reverse_split_date = fixed_time().utc;
    row.company_name = "Acme \u03bcDevices Incorporated Holdings";
    row.sector = "Technology";
    row.industry = "Semiconductor Equipment & Materials";
    row.data_source = "polygon";
  }
  if (i % 2 == 0) {
    row.has_breaking_news = true;
    row.breaking_news_keywords = {"merger", "fda", "earnings"};
    row.news_headline =
        "Acme agrees to buy a rival chip maker in a deal worth $4.2 billion, sources say";
    row.news_sentiment = 0.8F;
  }
  return row;
}

DisplayConfig config_of(DisplayMode mode, std::uint64_t lines, std::uint64_t max_alerts) {
  DisplayConfig config;
  config.display_mode = mode;
  config.display_lines = lines;
  config.max_alerts = max_alerts;
  config.audio_alerts = false;
  return config;
}

// Bytes and writes per iteration, and heap allocations per iteration counted from `before`.
void report(benchmark::State& state, const CountingSink& sink, std::uint64_t before) {
  const auto per_iteration = benchmark::Counter::kAvgIterations;
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(sink.bytes), per_iteration);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(sink.writes), per_iteration);
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(orvane::bench::allocations() - before), per_iteration);
}

// A full table: as many stored rows as display lines.
void BM_Render(benchmark::State& state) {
  const auto mode = static_cast<DisplayMode>(state.range(0));
  const auto lines = static_cast<std::uint64_t>(state.range(1));
  CountingSink out, err;
  AlertDisplay display(config_of(mode, lines, 1000), {&out, &err, fixed_time});
  for (int i = static_cast<int>(lines) - 1; i >= 0; --i) display.add_alert(sample_row(i));
  out = CountingSink{};
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) display.render();
  report(state, out, before);
}
BENCHMARK(BM_Render)->ArgNames({"standard", "lines"})->ArgsProduct({{0, 1}, {3, 10, 50}});

// Adds alerts to `display` for the whole run, each a row the list let go before (taken back from
// the spares, as the feeds decode into them), and reports what `out` saw.
void add_alerts_in_place(benchmark::State& state, AlertDisplay& display, CountingSink& out) {
  std::vector<orvane::RowHandle> rows;
  for (int i = 0; i < 64; ++i) rows.push_back(std::make_unique<AlertRow>(sample_row(i)));
  out = CountingSink{};
  std::size_t next = 0;
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    display.add_alert(std::move(rows[next]));
    rows[next] = display.spare_rows().take();
    next = (next + 1) % rows.size();
  }
  report(state, out, before);
}

// add_alert on a list already holding max_alerts 1000 rows: the oldest row goes to the spares,
// the new one takes its place, and the table is redrawn. Each row added is one the list let go
// before, as the feeds do it (they decode into the rows given back), so nothing is copied and
// nothing need be allocated; the move back out of the spares is part of the time.
void BM_AddAlertFullList(benchmark::State& state) {
  const auto mode = static_cast<DisplayMode>(state.range(0));
  CountingSink out, err;
  AlertDisplay display(config_of(mode, 10, 1000), {&out, &err, fixed_time});
  for (int i = 0; i < 1000; ++i) display.add_alert(sample_row(i));
  add_alerts_in_place(state, display, out);
}
BENCHMARK(BM_AddAlertFullList)->ArgName("standard")->Arg(0)->Arg(1);

// The same with the trader driving the table (view 0: nobody, 1: paused, 2: filtered by symbol
// prefixes): still one redraw and one write per alert, the filtered view walking the list.
void BM_AddAlertFullListDriven(benchmark::State& state) {
  CountingSink out, err;
  AlertDisplay display(config_of(DisplayMode::compact, 10, 1000), {&out, &err, fixed_time});
  for (int i = 0; i < 1000; ++i) display.add_alert(sample_row(i));
  orvane::display::TableView view = display.table().view();
  if (state.range(0) == 1) display.table().move_view(5);
  if (state.range(0) == 2) {
    view.filter = {"SYM1", "SYM2"};
    display.table().set_view(view);
  }
  add_alerts_in_place(state, display, out);
}
BENCHMARK(BM_AddAlertFullListDriven)->ArgName("view")->Arg(0)->Arg(1)->Arg(2);

void BM_RowCopy(benchmark::State& state) {
  const AlertRow row = sample_row(0);
  for (auto _ : state) {
    AlertRow copy = row;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_RowCopy);

}  // namespace

BENCHMARK_MAIN();

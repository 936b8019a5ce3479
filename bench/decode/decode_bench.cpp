// Decoding speed of the two feed messages: the simdjson On-Demand decoder against nlohmann::json
// (parse a tree, then extract the same record) and against simdjson's plain DOM parse of the same
// bytes (no extraction at all). The decoder runs once on the kernel it picks for this processor
// and once on each other kernel the processor runs, side by side. Prints records/s and bytes/s per
// run and the ratios at the end.

#include "allocation_counter.hpp"
#include "model/alert_row.hpp"
#include "model/decode.hpp"
#include "model_fixture.hpp"
#include "nlohmann_baseline.hpp"
#include "ondemand_walk.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace {

const std::string& alert_message() {
  static const std::string text = orvane::bench::model_fixture("alert_message.json");
  return text;
}

const std::string& evaluated_alert() {
  static const std::string text = orvane::bench::model_fixture("evaluated_alert.json");
  return text;
}

void count(benchmark::State& state, const std::string& text) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Heap allocations per record over the timed loop, counted from `before`.
void count_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs_per_record"] =
      benchmark::Counter(static_cast<double>(orvane::bench::allocations() - before),
                         benchmark::Counter::kAvgIterations);
}

// The decoder on the named kernel, or the one it picks when none is named.
orvane::MessageDecoder decoder_on(const std::string& kernel) {
  if (kernel.empty()) return orvane::MessageDecoder();
  return std::move(orvane::MessageDecoder::with_kernel(kernel).value());
}

void Alert_orvane(benchmark::State& state, const std::string& kernel) {
  orvane::MessageDecoder decoder = decoder_on(kernel);
  const std::string& text = alert_message();
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    auto message = decoder.decode_server_message(text);
    if (!message) state.SkipWithError(std::string(message.error().message()).c_str());
    benchmark::DoNotOptimize(message);
  }
  count_allocations(state, before);
  count(state, text);
}

// The way the feeds decode: into the row of the message before, whose strings keep their storage.
void Alert_orvane_reused(benchmark::State& state) {
  orvane::MessageDecoder decoder;
  const std::string& text = alert_message();
  orvane::FeedMessage message;
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    auto status = decoder.decode_server_message(text, message);
    if (!status) state.SkipWithError(std::string(status.error().message()).c_str());
    benchmark::DoNotOptimize(message);
  }
  count_allocations(state, before);
  count(state, text);
}

void Alert_nlohmann(benchmark::State& state) {
  const std::string& text = alert_message();
  for (auto _ : state) {
    auto message = orvane::bench::nlohmann_server_message(text);
    benchmark::DoNotOptimize(message);
  }
  count(state, text);
}

// The floor for the work: simdjson's plain DOM parse of the same bytes, extracting nothing.
void simdjson_dom(benchmark::State& state, const std::string& text) {
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  count(state, text);
}

void Alert_simdjson_dom(benchmark::State& state) {
  simdjson_dom(state, alert_message());
}

// The walk built for the kernel the decoder picked, or none (the portable kernel has no copy).
const orvane::bench::OnDemandWalkKernel* walk_kernel() {
#ifdef ORVANE_WALK_KERNELS
  const std::string_view chosen = orvane::MessageDecoder().kernel();
  if (chosen == "icelake") return orvane_walk_kernel_icelake();
  if (chosen == "haswell") return orvane_walk_kernel_haswell();
#endif
  return nullptr;
}

// The floor under any On-Demand decoder: the same bytes walked on the same kernel, every value
// consumed by its type and every string copied out once, nothing kept.
void ondemand_walk(benchmark::State& state, const std::string& text) {
  const orvane::bench::OnDemandWalkKernel* kernel = walk_kernel();
  orvane::bench::OnDemandWalk* walk = kernel->create();
  for (auto _ : state) {
    const std::size_t values = kernel->walk(*walk, text);
    if (values == 0) state.SkipWithError("walk failed");
    benchmark::DoNotOptimize(values);
  }
  kernel->destroy(walk);
  count(state, text);
}

void Alert_ondemand_walk(benchmark::State& state) {
  ondemand_walk(state, alert_message());
}

void EvaluatedAlert_ondemand_walk(benchmark::State& state) {
  ondemand_walk(state, evaluated_alert());
}

void EvaluatedAlert_orvane(benchmark::State& state, const std::string& kernel) {
  orvane::MessageDecoder decoder = decoder_on(kernel);
  const std::string& text = evaluated_alert();
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    auto alert = decoder.decode_evaluated_alert(text);
    if (!alert) state.SkipWithError(std::string(alert.error().message()).c_str());
    benchmark::DoNotOptimize(alert);
  }
  count_allocations(state, before);
  count(state, text);
}

// The way the RabbitMQ feed decodes: over the record of the body before, whose strings keep
// their storage.
void EvaluatedAlert_orvane_reused(benchmark::State& state) {
  orvane::MessageDecoder decoder;
  const std::string& text = evaluated_alert();
  orvane::EvaluatedAlert alert;
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    auto status = decoder.decode_evaluated_alert(text, alert);
    if (!status) state.SkipWithError(std::string(status.error().message()).c_str());
    benchmark::DoNotOptimize(alert);
  }
  count_allocations(state, before);
  count(state, text);
}

// What the RabbitMQ feed and the main loop do with each evaluated alert: decode it, then write its
// display row over a row the list let go. Allocations per record show what a row costs on top of
// the decode.
void EvaluatedAlert_orvane_to_row(benchmark::State& state) {
  orvane::MessageDecoder decoder;
  const std::string& text = evaluated_alert();
  orvane::AlertRow row;
  const std::uint64_t before = orvane::bench::allocations();
  for (auto _ : state) {
    auto alert = decoder.decode_evaluated_alert(text);
    if (!alert) state.SkipWithError(std::string(alert.error().message()).c_str());
    orvane::AlertRow::from_evaluated(*alert, row);
    benchmark::DoNotOptimize(row);
  }
  count_allocations(state, before);
  count(state, text);
}

void EvaluatedAlert_nlohmann(benchmark::State& state) {
  const std::string& text = evaluated_alert();
  for (auto _ : state) {
    auto alert = orvane::bench::nlohmann_evaluated_alert(text);
    benchmark::DoNotOptimize(alert);
  }
  count(state, text);
}

void EvaluatedAlert_simdjson_dom(benchmark::State& state) {
  simdjson_dom(state, evaluated_alert());
}

// "Alert_orvane" runs the kernel the decoder picks; "Alert_orvane_<kernel>" each other one.
void register_benchmarks() {
  const std::string chosen(orvane::MessageDecoder().kernel());
  using Decode = void (*)(benchmark::State&, const std::string&);
  const std::pair<const char*, Decode> decoders[] = {
      {"Alert_orvane", Alert_orvane}, {"EvaluatedAlert_orvane", EvaluatedAlert_orvane}};
  for (const auto& [name, decode] : decoders) {
    benchmark::RegisterBenchmark(name, decode, std::string());
    for (std::string_view kernel : orvane::MessageDecoder::kernels_here()) {
      if (kernel == chosen) continue;
      benchmark::RegisterBenchmark((std::string(name) + "_" + std::string(kernel)).c_str(), decode,
                                   std::string(kernel));
    }
  }
  benchmark::RegisterBenchmark("Alert_orvane_reused", Alert_orvane_reused);
  benchmark::RegisterBenchmark("Alert_nlohmann", Alert_nlohmann);
  benchmark::RegisterBenchmark("Alert_simdjson_dom", Alert_simdjson_dom);
  benchmark::RegisterBenchmark("EvaluatedAlert_orvane_reused", EvaluatedAlert_orvane_reused);
  benchmark::RegisterBenchmark("EvaluatedAlert_nlohmann", EvaluatedAlert_nlohmann);
  benchmark::RegisterBenchmark("EvaluatedAlert_simdjson_dom", EvaluatedAlert_simdjson_dom);
  benchmark::RegisterBenchmark("EvaluatedAlert_orvane_to_row", EvaluatedAlert_orvane_to_row);
  if (walk_kernel() != nullptr) {
    benchmark::RegisterBenchmark("Alert_ondemand_walk", Alert_ondemand_walk);
    benchmark::RegisterBenchmark("EvaluatedAlert_ondemand_walk", EvaluatedAlert_ondemand_walk);
  }
}

// Console output as usual, and the time per record of each run kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // CPU time, and the best of the repetitions: the machine is shared, and both wall time and
      // the slower repetitions count other people's work.
      const double ns = run.GetAdjustedCPUTime() *
                        benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                        benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto [it, inserted] = nanoseconds_.emplace(run.run_name.function_name, ns);
      if (!inserted) it->second = std::min(it->second, ns);
    }
  }

  void print_summary() const {
    const std::string chosen(orvane::MessageDecoder().kernel());
    std::printf("\nsimdjson kernels: %s\n", orvane::MessageDecoder::kernels().c_str());
    for (const char* message : {"Alert", "EvaluatedAlert"}) {
      const std::string name(message);
      const double nlohmann = at(name + "_nlohmann");
      const double dom = at(name + "_simdjson_dom");
      for (std::string_view kernel : orvane::MessageDecoder::kernels_here()) {
        const bool picked = kernel == chosen;
        const double ours = at(name + "_orvane" + (picked ? "" : "_" + std::string(kernel)));
        if (ours <= 0 || nlohmann <= 0 || dom <= 0) continue;
        std::printf(
            "%-15s orvane %-8.*s %7.0f ns CPU (%.2f M records/s) | %5.1fx faster than nlohmann | "
            "%.2fx the time of a plain simdjson DOM parse%s\n",
            message, static_cast<int>(kernel.size()), kernel.data(), ours, 1e3 / ours,
            nlohmann / ours, ours / dom, picked ? " (picked)" : "");
      }
      // The way the feeds decode: over the record before, on the picked kernel.
      const double reused = at(name + "_orvane_reused");
      if (reused > 0 && dom > 0) {
        std::printf(
            "%-15s orvane reused   %7.0f ns CPU (%.2f M records/s) | %.2fx the time of a "
            "plain simdjson DOM parse (the feeds' way)\n",
            message, reused, 1e3 / reused, reused / dom);
      }
      // What any On-Demand decoder spends before it keeps anything.
      const double walk = at(name + "_ondemand_walk");
      if (walk > 0 && dom > 0) {
        std::printf(
            "%-15s bare walk       %7.0f ns CPU (%.2f M records/s) | %.2fx the time of a "
            "plain simdjson DOM parse (On-Demand, every value consumed, nothing kept)\n",
            message, walk, 1e3 / walk, walk / dom);
      }
    }
  }

 private:
  double at(const std::string& name) const {
    const auto it = nanoseconds_.find(name);
    return it == nanoseconds_.end() ? 0.0 : it->second;
  }

  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}

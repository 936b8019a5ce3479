#pragma once

// A sample journal: a few minutes of a trading day's alerts and news as orvane journals them,
// made from a seed so that the same seed always gives the same file. Pure: the caller writes it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::sim {

struct JournalSampleSettings {
  std::uint64_t seed = 20260227;
  std::size_t alerts = 2500;
  double rate = 12.0;  // alerts per second, on average
};

// The journal's text: one line per alert and per news update, received from "websocket", the
// first at 2026-02-27 14:30:00 UTC (in the regular session), each after the generator's pause.
std::string journal_sample(const JournalSampleSettings& settings);

}  // namespace orvane::sim

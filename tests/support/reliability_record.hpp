#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::test {

// One row of the reliability report: a fault or hostile input tried on one feed and what the
// program did about it. The fault and load suites record a row per case they finish; the rows go
// to the file named by ORVANE_RELIABILITY_LOG (one JSON object per line), nowhere otherwise, and
// scripts/reliability turns them into a table.
struct ReliabilityRow {
  std::string feed;       // "WebSocket", "QUIC" or "RabbitMQ"
  std::string fault;      // what was done to the program, e.g. "server killed and restarted"
  std::string behaviour;  // what the program did, in a few words
  // Seconds from the end of the fault until alerts were drawn again; nullopt when the case has no
  // such moment (a refused start, a hostile input that never stops the flow).
  std::optional<double> recovery_seconds;
  // Alerts that should have been drawn and were not; nullopt when the case cannot count them.
  std::optional<std::uint64_t> alerts_lost = 0;
  int crashes = 0;  // abnormal ends of the program
};

void record_reliability(const ReliabilityRow& row);

// True when ORVANE_RELIABILITY_SHORT is set to a non-empty value other than "0": the load cases
// then use smaller counts so that the whole suite fits a CI run.
bool reliability_short_form();

}  // namespace orvane::test

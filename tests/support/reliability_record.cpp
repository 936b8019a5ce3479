/*
 * Appends a reliability result as JSON to a file chosen by an environment variable, and reads a
 * second variable that asks for shorter runs.
 */
#include "reliability_record.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace orvane::test {

void record_reliability(const ReliabilityRow& row) {
  const char* path = std::getenv("ORVANE_RELIABILITY_LOG");
  if (path == nullptr || *path == '\0') return;
  // The optional fields start as null and are overwritten when known, so every row has the same
  // keys.
  nlohmann::json line = {{"feed", row.feed},           {"fault", row.fault},
                         {"behaviour", row.behaviour}, {"recovery_seconds", nullptr},
                         {"alerts_lost", nullptr},     {"crashes", row.crashes}};
  if (row.recovery_seconds) line["recovery_seconds"] = *row.recovery_seconds;
  if (row.alerts_lost) line["alerts_lost"] = *row.alerts_lost;
  // Test programs run side by side: one short append per row keeps the lines whole.
  std::ofstream out(path, std::ios::app);
  // dump escapes line breaks inside strings, so a row stays on one line.
  out << line.dump() << '\n';
}

bool reliability_short_form() {
  const char* value = std::getenv("ORVANE_RELIABILITY_SHORT");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace orvane::test

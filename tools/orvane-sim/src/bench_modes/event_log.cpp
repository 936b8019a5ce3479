/*
 * Writes each event as one line and flushes it at once, through a FILE that the log owns and
 * closes.
 */
#include "bench_modes/event_log.hpp"

#include <fmt/format.h>

#include <ctime>

namespace orvane::sim {

std::unique_ptr<EventLog> EventLog::open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return nullptr;
  // make_unique cannot reach the private constructor, hence the plain new.
  return std::unique_ptr<EventLog>(new EventLog(file));
}

std::int64_t EventLog::now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  constexpr std::int64_t NS_PER_S = 1'000'000'000;
  // Widened first so that the multiplication is done in 64 bits.
  return static_cast<std::int64_t>(now.tv_sec) * NS_PER_S + now.tv_nsec;
}

void EventLog::record(std::string_view event, std::uint64_t client, std::int64_t at_ns,
                      std::string_view detail) {
  fmt::print(file_.get(), "{}\t{}\t{}\t{}\n", event, client, at_ns, detail);
  std::fflush(file_.get());
}

}  // namespace orvane::sim

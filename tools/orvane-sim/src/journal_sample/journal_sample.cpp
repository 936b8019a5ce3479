/*
 * Runs an AlertGenerator on a simulated clock and collects its messages as journal lines in one
 * string, with no waiting and no reading of the real time.
 */
#include "journal_sample/journal_sample.hpp"

#include "generator/alert_generator.hpp"
#include "generator/messages.hpp"
#include "journal/journal_line.hpp"

#include <chrono>

namespace orvane::sim {

std::string journal_sample(const JournalSampleSettings& settings) {
  using namespace std::chrono;
  AlertGenerator generator(settings.seed);
  Instant now = Instant{sys_days{year{2026} / 2 / 27}} + hours(14) + minutes(30);
  std::string text;
  for (std::size_t i = 0; i < settings.alerts; ++i) {
    const std::string alert = alert_message(generator.next_alert(now));
    // An alert and the news that may follow it share one time; the clock moves on only after both.
    append_journal_line(text, time_point_cast<Nanoseconds>(now), JOURNAL_FEED_WEBSOCKET, alert);
    if (auto news = generator.next_news(now)) {
      append_journal_line(text, time_point_cast<Nanoseconds>(now), JOURNAL_FEED_WEBSOCKET,
                          news_context_message(*news));
    }
    // The pause is converted to the system clock's own ticks before it is added.
    now += duration_cast<Instant::duration>(generator.next_delay(settings.rate));
  }
  return text;
}

}  // namespace orvane::sim

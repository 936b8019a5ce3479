// The replay feed in-process: a journal's records handed over as the recorded feed handed them,
// with the gaps kept or not, bad lines skipped with their line numbers, and the table left
// standing at the end.
#include "alert_script.hpp"
#include "feed_run.hpp"
#include "journal/journal_line.hpp"
#include "log_capture.hpp"
#include "polling.hpp"
#include "replay/replay_consumer.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

namespace orvane {
namespace {

using namespace std::chrono;
using Clock = steady_clock;

// Each journal is put together as text, written to a temporary file and opened as a
// ReplayConsumer, which a FeedRun then drives. The tests pull events with next_event and end the
// run with shut_down, since reaching the end of the journal does not end the feed. What yields no
// event is observed on the side: skipped lines through the captured log, the end of the journal
// through the replay_finished flag in the shared notes. Record times are seconds after 14:00 UTC
// on one fixed day, so only the gaps between them matter for pace.
UtcTime at_second(double second) {
  return UtcTime{sys_days{year{2026} / 2 / 27}} + hours(14) +
         duration_cast<Nanoseconds>(duration<double>(second));
}

// The newline comes from append_journal_line, so results can be joined into a journal as they are.
std::string line_of(double second, std::string_view feed, std::string_view message) {
  std::string line;
  append_journal_line(line, at_second(second), feed, message);
  return line;
}

std::size_t warnings_starting(const test::LogCapture& log, std::string_view prefix) {
  std::size_t count = 0;
  for (const auto& line : log.lines()) {
    count += line.level == spdlog::level::warn && line.message.starts_with(prefix) ? 1 : 0;
  }
  return count;
}

// Rows and evaluated alerts both give the bare symbol, so a test need not care which form an alert
// takes. News gets a prefix because it can carry the same symbol as an alert.
std::string symbol_of(const ConsumerEvent& event) {
  if (const auto* row = std::get_if<RowHandle>(&event)) return (*row)->symbol;
  if (const auto* alert = std::get_if<EvaluatedAlertHandle>(&event)) return (*alert)->symbol;
  if (const auto* news = std::get_if<NewsContext>(&event)) return "news:" + news->symbol;
  return "other";
}

class Replay : public testing::Test {
 protected:
  ReplayConsumer consumer(const std::string& text, ReplaySpeed speed) {
    // The consumer is given a pointer to notes_. As a fixture member it outlives the FeedRun,
    // which is local to the test body.
    auto opened = ReplayConsumer::open(dir_.write("journal.jsonl", text), speed, &notes_);
    EXPECT_TRUE(opened);
    return std::move(*opened);
  }
  test::TempDir dir_;
  FeedNotes notes_;
};

TEST_F(Replay, HandsOverEachRecordAsItsFeedDidAndSkipsBadLines) {
  test::LogCapture log;
  const std::string news =
      R"({"type":"NewsContext","data":{"symbol":"AAA","timestamp":"2026-02-27T14:22:44Z",)"
      R"("has_breaking_news":true,"articles":[],"lookback_minutes":30,"keywords":["fda"]}})";
  std::string text = line_of(0, JOURNAL_FEED_WEBSOCKET, test::alert_message("AAA"));
  text += "not a record\n";
  text += line_of(0, JOURNAL_FEED_QUIC, news);
  // This is a sound journal record whose alert lacks fields, so it passes the line parser and is
  // refused only when the message is decoded.
  text += line_of(0, JOURNAL_FEED_QUIC, R"({"type":"Alert","data":{"symbol":"HALF"}})");
  text += line_of(0, JOURNAL_FEED_WEBSOCKET, test::alert_message("BBB"));
  text += R"({"received":"2026-02-27T14:00:00Z","feed":"websocket","mess)";  // cut short
  test::FeedRun run(consumer(text, ReplaySpeed{std::nullopt}));

  std::vector<std::string> seen;
  // Of the six lines, 1, 3 and 5 give events; 2, 4 and 6 are the bad ones.
  for (int i = 0; i < 3; ++i) {
    auto event = run.next_event();
    ASSERT_TRUE(event);
    seen.push_back(symbol_of(*event));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"AAA", "news:AAA", "BBB"}));
  ASSERT_TRUE(test::eventually([&] { return notes_.replay_finished.load(); }));
  EXPECT_FALSE(run.next_event(seconds(1))) << "the feed stays until the shutdown signal";
  EXPECT_EQ(warnings_starting(log, "Replay: line 2 skipped: not a journal record"), 1U)
      << log.dump();
  EXPECT_EQ(warnings_starting(log, "Replay: line 4 skipped: missing field"), 1U) << log.dump();
  EXPECT_EQ(warnings_starting(log, "Replay: line 6 skipped: not a journal record"), 1U)
      << log.dump();
  EXPECT_TRUE(run.shut_down());
}

// The recorded gaps divided by the speed, none longer than five seconds.
TEST_F(Replay, KeepsTheRecordedPaceAtItsSpeed) {
  std::string text = line_of(0, JOURNAL_FEED_WEBSOCKET, test::alert_message("T0"));
  text += line_of(0.4, JOURNAL_FEED_WEBSOCKET, test::alert_message("T1"));
  text += line_of(3600.4, JOURNAL_FEED_WEBSOCKET, test::alert_message("T2"));  // an hour: 5 s
  // Taken before the run exists, so that none of the replay's waiting escapes the measurement.
  const auto started = Clock::now();
  test::FeedRun run(consumer(text, ReplaySpeed{10.0}));
  for (const char* symbol : {"T0", "T1", "T2"}) {
    auto event = run.next_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(symbol_of(*event), symbol);
  }
  const double took = duration<double>(Clock::now() - started).count();
  // The limit of five seconds applies before the division: 0.4 / 10 + 5 / 10 = 0.54 s. Dividing
  // first would turn the hour into 360 s, cut to 5 s, far beyond the upper bound of 1.01 s.
  EXPECT_GT(took, 0.54 * 0.95);
  EXPECT_LT(took, 0.54 * 1.5 + 0.2);
  EXPECT_TRUE(run.shut_down());
}

TEST_F(Replay, AnEmptyJournalFinishesAtOnce) {
  test::FeedRun run(consumer("", ReplaySpeed{}));
  // The flag must be set even though no record was ever handed over.
  EXPECT_TRUE(test::eventually([&] { return notes_.replay_finished.load(); }));
  EXPECT_TRUE(run.shut_down());
}

TEST(ReplayOpen, AJournalThatCannotBeReadIsAnError) {
  FeedNotes notes;
  auto opened = ReplayConsumer::open("/nonexistent/journal.jsonl", ReplaySpeed{}, &notes);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(),
            "Failed to open journal /nonexistent/journal.jsonl: No such file or directory (os "
            "error 2)");
}

TEST(ReplaySpeedText, IsAFactorAboveZeroOrMax) {
  EXPECT_EQ(parse_replay_speed("max").value(), ReplaySpeed{std::nullopt});
  EXPECT_EQ(parse_replay_speed("2.5").value(), ReplaySpeed{2.5});
  // Many number parsers accept "inf" and "nan", and nan is neither above nor below zero, so a
  // plain check for values of zero or less would let it through.
  for (const char* bad : {"0", "-1", "fast", "", "1x", "inf", "nan"}) {
    EXPECT_FALSE(parse_replay_speed(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvane

// The table restored from an earlier run's journal: its newest alerts in the order received, news
// folded in, lines received before --since left out, bad and cut lines skipped, no bell and no
// notification, and the status line's count until the first live alert.
#include "session/journal_restore.hpp"
#include "alert_script.hpp"
#include "display_fixture.hpp"
#include "journal/journal_line.hpp"
#include "journal/since.hpp"
#include "model/decode.hpp"
#include "model/rfc3339.hpp"
#include "notify/desktop_notifier.hpp"
#include "scoped_time_zone.hpp"
#include "session/alert_intake.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

UtcTime at(const char* text) {
  return parse_rfc3339(text).value();
}

std::string news_message(std::string_view symbol, std::string_view headline) {
  return fmt::format(
      R"({{"type":"NewsContext","data":{{"symbol":"{}","timestamp":"2026-02-27T14:22:44Z",)"
      R"("has_breaking_news":true,"articles":[{{"provider":"wire","article_id":"n1",)"
      R"("headline":"{}","article_time":"2026-02-27T14:20:00Z","matched_keywords":["fda"]}}],)"
      R"("lookback_minutes":30,"keywords":["fda"]}}}})",
      symbol, headline);
}

// An evaluated alert as the RabbitMQ feed journals its body.
std::string evaluated_body(std::string_view symbol) {
  return fmt::format(
      R"({{"symbol":"{}","timestamp":"2026-02-27T14:25:00Z","alert_type":"hod_break",)"
      R"("price":10.2,"volume":250000,"volume_ratio":3.0,"session":"regular",)"
      R"("details":{{"type":"hod_break","previous_hod":10.0,"percent_above_hod":2.0,)"
      R"("break_count":3}},"quality_tier":"A","recommendation":"TAKE","confidence_score":0.9,)"
      R"("reasoning":["strong"],"evaluation_latency_us":1200}})",
      symbol);
}

struct JournalFile {
  TempDir dir;
  std::string path = dir.path() + "/journal.jsonl";
  std::string text;
  void line(const char* received, std::string_view feed, std::string_view message) {
    append_journal_line(text, at(received), feed, message);
  }
  void write() { dir.write("journal.jsonl", text); }
};

std::vector<std::string> symbols(const AlertDisplay& display) {
  std::vector<std::string> found;
  for (const AlertRow& row : display.alerts()) found.push_back(row.symbol);
  return found;
}

TEST(JournalRestore, FillsTheTableWithTheNewestAlertsAndTheirNews) {
  JournalFile journal;
  journal.line("2026-02-27T14:00:00Z", JOURNAL_FEED_WEBSOCKET, alert_message("OLD1"));
  journal.line("2026-02-27T14:10:00Z", JOURNAL_FEED_WEBSOCKET, alert_message("AAA"));
  journal.text += "{\"received\": not json\n";
  journal.line("2026-02-27T14:11:00Z", JOURNAL_FEED_QUIC, alert_message("BBB"));
  journal.line("2026-02-27T14:12:00Z", JOURNAL_FEED_WEBSOCKET, news_message("AAA", "Approved"));
  journal.line("2026-02-27T14:13:00Z", JOURNAL_FEED_RABBITMQ, evaluated_body("CCC"));
  journal.line("2026-02-27T14:14:00Z", JOURNAL_FEED_WEBSOCKET, alert_message("DDD"));
  journal.line("2026-02-27T14:15:00Z", JOURNAL_FEED_WEBSOCKET, alert_message("EEE"));
  journal.text.resize(journal.text.size() - 20);  // the last line cut short, as by a crash
  journal.write();

  DisplayRig rig(display_config(DisplayMode::compact, 3, 4, "C", true));
  notify::DesktopNotifier notifier(notify::NotificationKind::osc9, false, rig.out);
  rig.display.notify_with(&notifier);
  rig.display.print_header();
  rig.out.reset();
  const RestoreSummary restored =
      restore_from_journal(rig.display, {journal.path}, at("2026-02-27T14:05:00Z"));

  EXPECT_EQ(restored.alerts, 5U);  // AAA, BBB, the news, CCC, DDD
  EXPECT_EQ(restored.skipped, 2U);
  EXPECT_EQ(symbols(rig.display), (std::vector<std::string>{"DDD", "CCC", "BBB", "AAA"}));
  const AlertRow& aaa = rig.display.alerts()[3];
  EXPECT_TRUE(aaa.has_breaking_news);
  EXPECT_EQ(aaa.news_headline, "Approved");
  EXPECT_FALSE(rig.display.alerts()[2].has_breaking_news);

  ASSERT_EQ(rig.out.writes, 1) << "one redraw for the whole restore";
  const std::string frame = rig.out.text();
  EXPECT_EQ(frame.find('\x07'), std::string::npos) << "no bell for a restored alert";
  EXPECT_EQ(frame.find("\x1b]9;"), std::string::npos) << "no notification";
  EXPECT_NE(frame.find(" - 4 restored - 4 alerts"), std::string::npos) << visible(frame);

  // The first live alert rings, and the count goes.
  rig.out.reset();
  rig.display.add_alert(full_row("LIVE"));
  EXPECT_NE(rig.out.text().find('\x07'), std::string::npos);
  EXPECT_EQ(rig.out.text().find("restored"), std::string::npos) << visible(rig.out.text());
}

// A history stream's alerts reach the main loop as HistoricalAlert: restored like the journal's,
// with no bell; the live alert after them rings.
TEST(JournalRestore, HistoryFromTheFeedIsRestoredWithoutABell) {
  DisplayRig rig(display_config(DisplayMode::compact, 3, 10, "C", true));
  AlertChannel channel = AlertChannel::create();
  MessageDecoder decoder;
  const auto decoded = [&](std::string_view symbol) {
    auto alert = std::make_unique<EvaluatedAlert>();
    EXPECT_TRUE(decoder.decode_evaluated_alert(evaluated_body(symbol), *alert));
    return alert;
  };
  ASSERT_TRUE(channel.sender.send(HistoricalAlert{decoded("OLD")}));
  AlertIntake intake;
  ASSERT_EQ(serve_alerts(rig.display, channel.receiver, intake), Served::something);
  EXPECT_EQ(rig.out.text().find('\x07'), std::string::npos);
  EXPECT_NE(rig.out.text().find(" - 1 restored - 1 alerts"), std::string::npos)
      << visible(rig.out.text());
  rig.out.reset();
  ASSERT_TRUE(channel.sender.send(decoded("NEW")));
  ASSERT_EQ(serve_alerts(rig.display, channel.receiver, intake), Served::something);
  EXPECT_NE(rig.out.text().find('\x07'), std::string::npos);
  EXPECT_EQ(symbols(rig.display), (std::vector<std::string>{"NEW", "OLD"}));
}

// A journal on a device (/dev/full, /dev/zero: endless) or not there yet restores nothing.
TEST(JournalRestore, AMissingFileOrADeviceRestoresNothing) {
  const TempDir dir;
  DisplayRig rig(display_config(DisplayMode::compact, 3));
  const RestoreSummary restored = restore_from_journal(
      rig.display, {dir.path() + "/none.jsonl", "/dev/zero", "/dev/full"}, std::nullopt);
  EXPECT_EQ(restored.files, 0U);
  EXPECT_TRUE(rig.display.alerts().empty());
}

// Today's file, and the days before it back to --since, for a journal with a file per day.
TEST(JournalRestore, ReadsTheFilesFromSinceToToday) {
  const ScopedTimeZone zone("XXX-1");              // one hour east of UTC
  const UtcTime now = at("2026-02-27T00:30:00Z");  // 01:30 local time on the 27th
  EXPECT_EQ(
      journal_files_to_restore("/j/%Y-%m-%d.jsonl", resolve_since(Since{SinceToday{}}, now), now),
      (std::vector<std::string>{"/j/2026-02-27.jsonl"}));
  EXPECT_EQ(journal_files_to_restore("/j/%Y-%m-%d.jsonl",
                                     resolve_since(Since{SinceDuration{2h}}, now), now),
            (std::vector<std::string>{"/j/2026-02-26.jsonl", "/j/2026-02-27.jsonl"}));
  EXPECT_EQ(
      journal_files_to_restore("/j/all.jsonl", resolve_since(Since{SinceDuration{48h}}, now), now),
      (std::vector<std::string>{"/j/all.jsonl"}));
}

}  // namespace
}  // namespace orvane::test

// Alerts from message text to the list, as the WebSocket and QUIC feeds and the main loop pass
// them: once the list is full, every message is decoded over a row the list let go. Whatever the
// row held before, the list must show exactly what a fresh decode of each message gives.

#include "session/alert_intake.hpp"
#include "feed/event_batch.hpp"
#include "feed/message_dispatch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane {
namespace {

class NullSink final : public OutputSink {
 public:
  void write(std::string_view /*bytes*/) override {}
  void flush() override {}
};

// Messages whose optional fields come and go, whose lists grow and shrink and whose strings are
// long and short, so that a recycled row has something stale to leak in every field kind.
// Nothing these messages make is worth a line here.
struct SilentLog {
  static void parse_failed(std::string_view, std::string_view) {}
  static void news(std::string_view) {}
  static void status(bool) {}
};

std::string message(int i) {
  std::string data = fmt::format(
      R"({{"timestamp":"2026-02-27T14:22:{:02}Z","symbol":"S{}","alert_type":"hod_break",)"
      R"("alert_type_code":"H","alert_type_display":"HOD Break","price":{}.5,"move_amount":0.1,)"
      R"("move_percent":1.5,"volume":1000,"volume_display":"1.0K","volume_ratio":2.0,)"
      R"("tier":"{}","tier_display":"A","details":"Lvl: $1.00","recommendation":"TAKE",)"
      R"("confidence_score":0.5,"reasoning":[)",
      i % 60, i, i, i % 7 == 3 ? "C" : "A");
  for (int r = 0; r < i % 4; ++r) {
    data +=
        fmt::format(R"({}"reason {} of message {} long enough for the heap")", r ? "," : "", r, i);
  }
  data += "]";
  if (i % 3 == 0) {
    data += fmt::format(
        R"(,"company_name":"Company {} with a name longer than fifteen","country":"US",)"
        R"("bar_timestamp":"2026-02-27T14:22:00Z","breaking_news_keywords":["k{}","a keyword that is long"],)"
        R"("has_breaking_news":true,"news_headline":"Headline {} that is long enough")",
        i, i, i);
  } else if (i % 3 == 1) {
    data += R"(,"company_name":null,"sample_size":12,"reversal_signals":["wick"])";
  }
  return fmt::format(R"({{"type":"Alert","data":{}}}}})", data);
}

TEST(AlertIntake, ListedRowsEqualFreshDecodesWhileRowsAreRecycled) {
  DisplayConfig config;
  config.max_alerts = 4;
  config.min_tier = "A";
  NullSink out;
  NullSink err;
  AlertDisplay display(config, {&out, &err, [] { return LocalTime{}; }});
  AlertChannel channel = AlertChannel::create();
  MessageDecoder decoder;
  AlertIntake intake;
  EventBatch events(channel.sender);

  std::vector<std::string> sent;
  for (int i = 0; i < 60; ++i) {
    sent.push_back(message(i));
    ASSERT_FALSE(dispatch_server_message(sent.back(), decoder, events, SilentLog{}));
    if (i % 5 == 4) {
      events.flush();
      while (serve_alerts(display, channel.receiver, intake) == Served::something) {
      }
    }
  }

  // The newest four tier-A messages, decoded afresh, newest first.
  MessageDecoder fresh;
  std::vector<AlertRow> expected;
  for (auto it = sent.rbegin(); it != sent.rend() && expected.size() < 4; ++it) {
    auto decoded = fresh.decode_server_message(*it);
    ASSERT_TRUE(decoded) << decoded.error().message();
    AlertRow& row = std::get<AlertRow>(*decoded);
    if (row.tier == QualityTier::A) expected.push_back(row);
  }
  ASSERT_EQ(display.alerts().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].symbol);
    EXPECT_EQ(display.alerts()[i], expected[i]);
  }
}

}  // namespace
}  // namespace orvane

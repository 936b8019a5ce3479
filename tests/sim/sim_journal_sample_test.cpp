// The sample journal that ships with the project is what the generator makes from its seed, and
// every line of it is a record that replays: alerts and news, a few minutes of a trading day.
#include "journal/journal_line.hpp"
#include "journal_sample/journal_sample.hpp"
#include "model/decode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

namespace orvane::sim {
namespace {

const std::string SAMPLE = ORVANE_SOURCE_DIR "/docs/examples/sample-journal.jsonl";

std::string read_sample() {
  std::ifstream in(SAMPLE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(JournalSample, IsTheGeneratorsOwnForItsSeed) {
  JournalSampleSettings settings;
  settings.seed = 20260227;
  settings.alerts = 2500;
  settings.rate = 12.0;
  EXPECT_TRUE(journal_sample(settings) == read_sample())
      << "regenerate it: orvane-sim --write-journal " << SAMPLE
      << " --seed 20260227 --count 2500 --rate 12";
}

TEST(JournalSample, EveryLineReplays) {
  std::istringstream lines(read_sample());
  MessageDecoder decoder;
  std::size_t alerts = 0, news = 0;
  UtcTime first{}, last{};
  for (std::string line; std::getline(lines, line);) {
    auto record = parse_journal_line(line);
    ASSERT_TRUE(record) << line;
    auto message = decoder.decode_server_message(record->message);
    ASSERT_TRUE(message) << error_text(message.error()) << "\n" << line;
    alerts += std::holds_alternative<AlertRow>(*message) ? 1 : 0;
    news += std::holds_alternative<NewsContext>(*message) ? 1 : 0;
    if (alerts + news == 1) first = record->received;
    last = record->received;
  }
  EXPECT_EQ(alerts, 2500U);
  EXPECT_GT(news, 0U);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(last - first).count();
  EXPECT_GE(minutes, 2);
  EXPECT_LE(minutes, 10);
}

}  // namespace
}  // namespace orvane::sim

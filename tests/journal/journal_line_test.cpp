// The journal's line: written from a message as received, read back to the same record; and
// the lines a reader must refuse.
#include "journal/journal_line.hpp"
#include "journal/journal_path.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvane {
namespace {

using namespace std::chrono;

// Lines are built by append_journal_line and taken apart by parse_journal_line, and the tests
// compare the exact text as well as the fields that come back. Expected instants come from at(),
// which sets a time of day on 2026-02-27 UTC, so the timestamps spelled out in the good lines must
// keep that date. Refusals are driven by a table in which each row pairs an input with the start
// of its error text. The last test leaves lines aside and checks how a path pattern turns into the
// file name for a day.
UtcTime at(int hour, int minute, int second, int micro) {
  return UtcTime{sys_days{year{2026} / 2 / 27}} + hours(hour) + minutes(minute) + seconds(second) +
         microseconds(micro);
}

TEST(JournalLine, HoldsTheMessageMinifiedAndReadsBackTheSame) {
  const std::string message =
      "{ \"type\" : \"Alert\",\n  \"data\": {\"symbol\": \"A B\", \"news\": [\"x\\u001by\", 1.50]} "
      "}";
  std::string line;
  append_journal_line(line, at(14, 22, 44, 125), JOURNAL_FEED_WEBSOCKET, message);
  EXPECT_EQ(line, R"({"received":"2026-02-27T14:22:44.000125Z","feed":"websocket","message":)"
                  R"({"type":"Alert","data":{"symbol":"A B","news":["x\u001by",1.50]}}})"
                  "\n");

  // The newline ends the line and is not part of the record, so it is cut off before parsing.
  auto record = parse_journal_line(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->received, at(14, 22, 44, 125));
  EXPECT_EQ(record->feed, "websocket");
  EXPECT_EQ(record->message,
            R"({"type":"Alert","data":{"symbol":"A B","news":["x\u001by",1.50]}})");
}

// A line written by hand or by another writer: the fields in any order, a field of no use passed
// over, the message's text as it stands on the line.
TEST(JournalLine, ReadsTheFieldsInAnyOrderAndTheMessageAsItStands) {
  auto record = parse_journal_line(
      R"({"message": {"a" : [1, {"b":null}]} ,"extra":[true,-1.5e3],"feed":"quic",)"
      R"("received":"2026-02-27T14:22:44Z"})");
  ASSERT_TRUE(record) << error_text(record.error());
  EXPECT_EQ(record->received, at(14, 22, 44, 0));
  EXPECT_EQ(record->feed, "quic");
  // The expected text ends in a space: the message runs up to the comma after it, while the space
  // between the colon and the brace is left out.
  EXPECT_EQ(record->message, R"({"a" : [1, {"b":null}]} )");
}

struct BadLine {
  const char* name;
  std::string line;
  std::string error_start;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadLine.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadLine& c, std::ostream* out) {
  *out << c.name;
}

class BadJournalLines : public testing::TestWithParam<BadLine> {};

TEST_P(BadJournalLines, AreRefusedWithTheReason) {
  auto record = parse_journal_line(GetParam().line);
  ASSERT_FALSE(record);
  // Only the start is compared, so a row can leave out the detail that follows the reason.
  EXPECT_TRUE(record.error().message().starts_with(GetParam().error_start))
      << error_text(record.error());
}

// The name of a row becomes part of the test's name, so it must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, BadJournalLines,
    testing::Values(BadLine{"Empty", "", "not a journal record"},
                    BadLine{"Garbage", "hello world", "not a journal record"},
                    BadLine{"AnArray", "[1,2]", "not a journal record"},
                    BadLine{"CutShort", R"({"received":"2026-02-27T14:22:44Z","feed":"quic","mess)",
                            "not a journal record"},
                    BadLine{"NoTime", R"({"feed":"quic","message":{}})", "field `received`"},
                    BadLine{"BadTime", R"({"received":"yesterday","feed":"quic","message":{}})",
                            "field `received`"},
                    BadLine{"UnknownFeed",
                            R"({"received":"2026-02-27T14:22:44Z","feed":"fax","message":{}})",
                            "field `feed`: unknown feed `fax`"},
                    BadLine{"NoMessage", R"({"received":"2026-02-27T14:22:44Z","feed":"quic"})",
                            "field `message`"},
                    // What no field and no decoder reads must be JSON too.
                    BadLine{"BadAtomInTheMessage",
                            R"({"received":"2026-02-27T14:22:44Z","feed":"quic",)"
                            R"("message":{"type":"Ping","x":[tru]}})",
                            "not a journal record: "},
                    BadLine{"BadNumberInAnotherField",
                            R"({"received":"2026-02-27T14:22:44Z","feed":"quic","message":{},)"
                            R"("note":-})",
                            "not a journal record: "},
                    BadLine{"MessageNotAnObject",
                            R"({"received":"2026-02-27T14:22:44Z","feed":"quic","message":[]})",
                            "field `message`"},
                    BadLine{"TextAfterTheRecord",
                            R"({"received":"2026-02-27T14:22:44Z","feed":"quic","message":{}} {})",
                            "not a journal record"}),
    [](const testing::TestParamInfo<BadLine>& param) { return param.param.name; });

TEST(JournalPath, NamesTheDayWhereThePatternAsks) {
  const year_month_day day{year{2026} / 3 / 7};
  EXPECT_EQ(journal_path_for("/j/%Y-%m-%d.jsonl", day), "/j/2026-03-07.jsonl");
  // A doubled percent sign is no escape: in x%%d% the first % stays, %d becomes 07 and the last %
  // stays, which gives x%07%.
  EXPECT_EQ(journal_path_for("/j/%Y/%m/x%%d%", day), "/j/2026/03/x%07%");
  EXPECT_EQ(journal_path_for("/j/plain.jsonl", day), "/j/plain.jsonl");
  EXPECT_EQ(journal_path_for("/j/%H.jsonl", day), "/j/%H.jsonl");
  // A single date field makes a pattern daily; %H is not one and stays in the path as plain text.
  EXPECT_TRUE(journal_path_is_daily("a-%d"));
  EXPECT_FALSE(journal_path_is_daily("a-%H"));
}

}  // namespace
}  // namespace orvane

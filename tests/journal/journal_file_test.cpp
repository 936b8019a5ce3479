// The journal's file: whole lines appended with the log file's rules, a file per day, and a
// failure that stops the journal with one ERROR instead of stopping the program.
#include "journal/journal.hpp"
#include "journal/journal_line.hpp"
#include "log_capture.hpp"
#include "temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono;

// Tests open a Journal, record messages, and then look at the file or at the captured log.
// Recorded lines are held in memory until a flush, a change of day or the destructor writes them,
// so a test flushes or closes the journal's scope before it counts lines. The time comes from
// clock_ through the function given to open, so a test changes the day by moving clock_.now.
constexpr std::string_view ALERT = R"({"type":"Alert","data":{"symbol":"ABCD"}})";

// A clock the test moves: 2026-02-27 23:59:59 UTC to start with, in a zone the test fixes (UTC).
struct TestClock {
  // One second before midnight, so that a step of two seconds is enough to reach the next day.
  UtcTime now{sys_days{year{2026} / 2 / 27} + hours(23) + minutes(59) + seconds(59)};
  // The function keeps a pointer to this object and reads now at each call, so moving now reaches
  // an open journal. The clock must outlive the journal; as a fixture member it does.
  Journal::Clock clock() {
    return [this] { return now; };
  }
};

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the size is the number of
// records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class JournalFile : public testing::Test {
 protected:
  // The day in a file name must not depend on the machine's zone. tzset makes the C library take
  // up the new TZ, which then stays set for the rest of the process.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  test::TempDir dir_;
  TestClock clock_;
};

TEST_F(JournalFile, AppendsWholeLinesWithTheLogFilesRules) {
  // The line already there shows that open appends and does not truncate: 1 + 2 lines after the
  // flush, 4 after the destructor.
  const std::string path = dir_.write("day.jsonl", "earlier\n");
  {
    auto journal = Journal::open(path, JOURNAL_FEED_QUIC, clock_.clock());
    ASSERT_TRUE(journal) << journal.error().message();
    (*journal)->record(ALERT);
    (*journal)->record(R"({"type":"NewsContext","data":{}})");
    EXPECT_EQ(test::read_file(path), "earlier\n") << "held until the batch is flushed";
    (*journal)->flush();
    EXPECT_EQ(lines_of(test::read_file(path)).size(), 3U);
    (*journal)->record(ALERT);
  }  // the destructor writes the rest
  const auto lines = lines_of(test::read_file(path));
  ASSERT_EQ(lines.size(), 4U);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto record = parse_journal_line(lines[i]);
    ASSERT_TRUE(record) << lines[i];
    EXPECT_EQ(record->feed, "quic");
  }

  const std::string fresh = dir_.path() + "/fresh.jsonl";
  // This journal ends with the statement and records nothing, so it is open itself that creates
  // the file.
  ASSERT_TRUE(Journal::open(fresh, JOURNAL_FEED_QUIC, clock_.clock()));
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  // The mask keeps the permission bits; 0600 lets the owner alone read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

// A run killed inside a write leaves part of a line at the end of the file; the next run drops it
// rather than gluing its first line to it, and keeps every whole line before it.
TEST_F(JournalFile, APartOfALineLeftAtTheEndIsDroppedWhenTheFileIsOpenedAgain) {
  const std::string long_line(5000, 'x');  // the last newline lies more than a read back
  const struct {
    const char* name;
    std::string before;
    std::string kept;
  } cases[] = {
      {"a cut line after whole ones", "one\ntwo\n{\"recei", "one\ntwo\n"},
      {"a cut line longer than a read back", "one\n" + long_line, "one\n"},
      {"nothing but a cut line", "{\"rec", ""},
      {"whole lines only", "one\ntwo\n", "one\ntwo\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.write("cut.jsonl", c.before);
    test::LogCapture log;
    {
      auto journal = Journal::open(path, JOURNAL_FEED_QUIC, clock_.clock());
      ASSERT_TRUE(journal) << journal.error().message();
      (*journal)->record(ALERT);
    }
    const std::string text = test::read_file(path);
    ASSERT_EQ(text.substr(0, c.kept.size()), c.kept);
    const auto added = lines_of(text.substr(c.kept.size()));
    ASSERT_EQ(added.size(), 1U) << text;
    EXPECT_TRUE(parse_journal_line(added[0])) << added[0];
    const bool dropped = c.kept != c.before;
    EXPECT_EQ(log.count({spdlog::level::warn,
                         fmt::format("Journal {}: dropped a line cut short at its end ({} bytes)",
                                     path, c.before.size() - c.kept.size())}),
              dropped ? 1U : 0U);
  }
}

TEST_F(JournalFile, APathThatCannotBeOpenedIsAnErrorNamingItAndTheReason) {
  const std::string target = dir_.write("target", "");
  const std::string link = dir_.path() + "/link.jsonl";
  // The target exists and could be written, so the error comes from the link itself: it is
  // refused, not followed.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  auto linked = Journal::open(link, JOURNAL_FEED_WEBSOCKET, clock_.clock());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message(),
            "Failed to open journal " + link + ": Too many levels of symbolic links (os error 40)");

  // Missing directories are not created.
  auto missing = Journal::open(dir_.path() + "/no/such/dir.jsonl", JOURNAL_FEED_WEBSOCKET);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Failed to open journal " + dir_.path() +
                                           "/no/such/dir.jsonl: No such file or directory (os "
                                           "error 2)");
}

// The date of the next line picks its file; the lines held for the old day go to the old file.
TEST_F(JournalFile, ADateChangeOpensTheNextDaysFile) {
  const std::string pattern = dir_.path() + "/alerts-%Y-%m-%d.jsonl";
  {
    auto journal = Journal::open(pattern, JOURNAL_FEED_RABBITMQ, clock_.clock());
    ASSERT_TRUE(journal);
    (*journal)->record(ALERT);
    clock_.now += seconds(2);  // 2026-02-28 00:00:01
    (*journal)->record(ALERT);
    (*journal)->record(ALERT);
    // The first record after midnight has already switched files, before any flush.
    EXPECT_EQ((*journal)->path(), dir_.path() + "/alerts-2026-02-28.jsonl");
  }
  EXPECT_EQ(lines_of(test::read_file(dir_.path() + "/alerts-2026-02-27.jsonl")).size(), 1U);
  EXPECT_EQ(lines_of(test::read_file(dir_.path() + "/alerts-2026-02-28.jsonl")).size(), 2U);
}

// /dev/full refuses every write with ENOSPC, as a full disk does.
TEST_F(JournalFile, AFailedWriteStopsTheJournalWithOneError) {
  test::LogCapture log;
  auto journal = Journal::open("/dev/full", JOURNAL_FEED_WEBSOCKET, clock_.clock());
  // Opening /dev/full succeeds and record just holds the line, so the failure comes with the
  // flush.
  ASSERT_TRUE(journal);
  (*journal)->record(ALERT);
  (*journal)->flush();
  EXPECT_TRUE((*journal)->stopped());
  (*journal)->record(ALERT);
  (*journal)->flush();
  // The second record and flush came after the stop and must not log again, hence exactly one.
  EXPECT_EQ(log.count(spdlog::level::err,
                      "Journal stopped: cannot write to /dev/full: No space left on device (os "
                      "error 28)"),
            1U)
      << log.dump();
}

TEST_F(JournalFile, ARemovedFileStopsTheJournal) {
  test::LogCapture log;
  const std::string path = dir_.path() + "/gone.jsonl";
  auto journal = Journal::open(path, JOURNAL_FEED_WEBSOCKET, clock_.clock());
  ASSERT_TRUE(journal);
  // A write to an open file whose name is gone still succeeds on Linux, so no write error would
  // reveal the loss; the journal has to notice the removal itself.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  (*journal)->record(ALERT);
  (*journal)->flush();
  EXPECT_TRUE((*journal)->stopped());
  EXPECT_EQ(log.count(spdlog::level::err, "Journal stopped: " + path + " was removed"), 1U)
      << log.dump();
}

}  // namespace
}  // namespace orvane

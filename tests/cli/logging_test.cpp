/*
 * Checks the file that setup_logging opens and the format of what spdlog then writes to it. The
 * tests share two pieces of process state, spdlog's default logger and the NO_COLOR variable, and
 * the fixture resets both after each test. A test that wants plain text sets NO_COLOR before it
 * calls setup_logging, then logs through spdlog's free functions and reads the file back with
 * slurp.
 */
#include "logging.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace orvane {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LoggingTest : public testing::Test {
 protected:
  // Runs before dir_ is destroyed, so spdlog's registry lets go of the file logger while the
  // directory still exists. The replacement logger has no sinks.
  void TearDown() override {
    ::unsetenv("NO_COLOR");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("off"));
  }
  test::TempDir dir_;
};

TEST_F(LoggingTest, OneLinePerEventWithUtcMicrosecondsLevelAndMessage) {
  ::setenv("NO_COLOR", "1", 1);
  const std::string path = dir_.path() + "/orvane.log";
  ASSERT_TRUE(setup_logging(path));
  spdlog::info("Using WebSocket consumer");
  spdlog::warn("Failed to parse WebSocket message: {} - {}", "bad", "{}");
  spdlog::debug("never written: the level is fixed at INFO");
  spdlog::default_logger()->flush();

  const std::string log = slurp(path);
  // regex_match has to cover the whole file, so a third line, such as the debug one, would fail
  // it. The argument "{}" must come out unchanged, not be taken as a placeholder.
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO Using WebSocket consumer
\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN Failed to parse WebSocket message: bad - \{\}
)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LoggingTest, ColoursTheLevelUnlessNoColorIsSet) {
  const std::string path = dir_.path() + "/colour.log";
  ASSERT_TRUE(setup_logging(path));
  spdlog::error("boom");
  // No flush comes before this read, so the line must already be in the file when spdlog::error
  // returns.
  EXPECT_NE(slurp(path).find("\x1b[31mERROR\x1b[0m boom\n"), std::string::npos) << slurp(path);
}

// Messages quote the wire; a control byte in the file would act on the terminal that shows it.
// Each is escaped where it stands, and so is a byte outside a UTF-8 character; text without
// either is written as it came, the log's own colours included.
TEST_F(LoggingTest, EscapesControlCharactersAndStrayBytesOfMessages) {
  const std::string path = dir_.path() + "/hostile.log";
  ASSERT_TRUE(setup_logging(path));
  const struct {
    std::string quoted;
    std::string logged;
  } cases[] = {
      {"EV\x1b]0;PWNED\x07", "EV\\x1b]0;PWNED\\x07"},
      {"a\x1b[2Jb\r\n\t\x7f", "a\\x1b[2Jb\\x0d\\x0a\\x09\\x7f"},
      {"csi \xc2\x9b and next line \xc2\x85", "csi \\u009b and next line \\u0085"},
      {"stray \x9b and cut \xe2\x94", "stray \\x9b and cut \\xe2\\x94"},
      {std::string("nul \0 inside", 12), "nul \\x00 inside"},
      {"caf\u00e9 \u2500 \u00a0 {}", "caf\u00e9 \u2500 \u00a0 {}"},
  };
  for (const auto& c : cases) spdlog::error("Failed to parse message: {}", c.quoted);
  spdlog::default_logger()->flush();

  const std::string log = slurp(path);
  std::istringstream lines(log);
  std::string line;
  for (const auto& c : cases) {
    ASSERT_TRUE(std::getline(lines, line)) << log;
    const std::string expected = "\x1b[31mERROR\x1b[0m Failed to parse message: " + c.logged;
    EXPECT_NE(line.find(expected), std::string::npos) << line;
    EXPECT_EQ(line.size(), line.find(expected) + expected.size()) << line;
  }
  EXPECT_FALSE(std::getline(lines, line)) << log;
  // Only the log's own colour sequences hold an ESC: two per line (time, level), each reset.
  std::size_t escapes = 0;
  for (const char byte : log) escapes += byte == '\x1b' ? 1 : 0;
  // Six cases give 24; a single ESC let through from a message would make it 25.
  EXPECT_EQ(escapes, 4 * std::size(cases));
  EXPECT_EQ(log.find('\x07'), std::string::npos);
}

TEST_F(LoggingTest, AppendsAndNeverTruncates) {
  ::setenv("NO_COLOR", "1", 1);
  const std::string path = dir_.write("orvane.log", "earlier line\n");
  ASSERT_TRUE(setup_logging(path));
  spdlog::info("later line");
  EXPECT_EQ(slurp(path).rfind("earlier line\n", 0), 0u);
  EXPECT_NE(slurp(path).find("INFO later line\n"), std::string::npos);
}

// The link's target exists, so opening through the link would succeed; setup has to refuse the
// link itself, and the target must stay empty.
TEST_F(LoggingTest, RefusesALinkPlantedAtThePathAndLogsNothing) {
  const std::string target = dir_.write("target", "");
  const std::string link = dir_.path() + "/orvane.log";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(setup_logging(link));
  spdlog::error("must go nowhere");
  EXPECT_EQ(slurp(target), "");
}

TEST_F(LoggingTest, UnopenableFileSwitchesLoggingOff) {
  EXPECT_FALSE(setup_logging(dir_.path() + "/missing-dir/orvane.log"));
  EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::off);
}

}  // namespace
}  // namespace orvane

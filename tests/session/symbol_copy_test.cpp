// The copy key's way to the clipboard: the OSC 52 bytes, the symbol's printable part only, and a
// copy command run for real (its input, its failure, its time limit).
#include "session/symbol_copy.hpp"

#include "log_capture.hpp"
#include "polling.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

class CapturedTerminal final : public OutputSink {
 public:
  void write(std::string_view bytes) override { written += bytes; }
  void flush() override {}
  std::string written;
};

struct SequenceCase {
  const char* name;
  std::string symbol;
  std::string written;  // the bytes the terminal gets; empty: none
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
  *out << c.name;
}

class Osc52 : public testing::TestWithParam<SequenceCase> {};

TEST_P(Osc52, CarriesThePrintableSymbolOnly) {
  const SequenceCase& c = GetParam();
  CapturedTerminal terminal;
  SymbolCopier copier(CopyMode::osc52, {}, terminal);
  const std::string copied = copier.copy(c.symbol);
  EXPECT_EQ(terminal.written, c.written);
  EXPECT_EQ(copied.empty(), c.written.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Copy, Osc52,
    testing::Values(SequenceCase{"PlainSymbol", "AQST", "\x1b]52;c;QVFTVA==\a"},
                    SequenceCase{"PaddedOnce", "BRK.B", "\x1b]52;c;QlJLLkI=\a"},
                    // ESC, BEL and a C1 control inside the symbol would end or change the sequence.
                    SequenceCase{"HostileSymbolLosesItsControls", "AQ\x1b]0;x\aST\xc2\x9b",
                                 "\x1b]52;c;QVFdMDt4U1Q=\a"},
                    SequenceCase{"NothingPrintableCopiesNothing", "\x1b\a\x07", ""}),
    [](const testing::TestParamInfo<SequenceCase>& param) { return param.param.name; });

TEST(Copy, OffCopiesNothing) {
  CapturedTerminal terminal;
  SymbolCopier copier(CopyMode::off, {}, terminal);
  EXPECT_EQ(copier.copy("AQST"), "");
  EXPECT_EQ(terminal.written, "");
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Copy, ACommandTakesTheSymbolOnItsInputInsteadOfTheTerminal) {
  const test::TempDir dir;
  const std::string path = dir.path() + "/clipboard";
  CapturedTerminal terminal;
  {
    SymbolCopier copier(CopyMode::osc52, {"tee", path}, terminal);
    EXPECT_EQ(copier.copy("AQ\x1bST"), "AQST");
    EXPECT_TRUE(test::eventually([&] { return read_whole(path) == "AQST"; }, 2s))
        << read_whole(path);
  }
  EXPECT_EQ(terminal.written, "") << "the command replaces OSC 52";
}

struct FailingCommand {
  const char* name;
  std::vector<std::string> command;
  std::string logged;
};

void PrintTo(const FailingCommand& c, std::ostream* out) {
  *out << c.name;
}

class CopyCommandFailure : public testing::TestWithParam<FailingCommand> {};

TEST_P(CopyCommandFailure, IsLoggedAndTheCallerNeverWaits) {
  const FailingCommand& c = GetParam();
  test::LogCapture log;
  CapturedTerminal terminal;
  const auto started = std::chrono::steady_clock::now();
  {
    SymbolCopier copier(CopyMode::osc52, c.command, terminal);
    EXPECT_EQ(copier.copy("AQST"), "AQST");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  }  // the copier waits for its command, at most the limit
  EXPECT_LT(std::chrono::steady_clock::now() - started, COPY_COMMAND_LIMIT + 2s);
  EXPECT_EQ(log.count(spdlog::level::warn, c.logged), 1U) << log.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Copy, CopyCommandFailure,
    testing::Values(
        FailingCommand{"NonZeroStatus", {"false"}, "Copy command false failed with status 1"},
        FailingCommand{"Missing",
                       {"/nonexistent/orvane-copy"},
                       "Copy command /nonexistent/orvane-copy not started: No such file or "
                       "directory"},
        FailingCommand{"TooSlow",
                       {"sleep", "30"},
                       "Copy command sleep 30 took over 2 s and was "
                       "stopped"},
        // Never reads its input: the symbol's write meets a closed pipe, which must not end
        // the program.
        FailingCommand{"ClosesItsInput",
                       {"sh", "-c", "exec 0<&-; exit 3"},
                       "Copy command sh -c exec 0<&-; exit 3 failed with status 3"}),
    [](const testing::TestParamInfo<FailingCommand>& param) { return param.param.name; });

}  // namespace
}  // namespace orvane

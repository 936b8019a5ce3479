// The shell completions the build writes from the option definitions: every option of --help in
// each of them, and real shells completing with them: bash and fish offer the values of the
// enumerated options (a list of columns after its last comma) and file names for the paths; zsh
// reads its file without a syntax error.
#include "process.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

const std::string COMPLETIONS = std::string(ORVANE_BINARY_DIR) + "/completions/";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The flags --help lists: "-c,--config", "--standard", ...
std::set<std::string> help_flags() {
  const ProcessResult help = run_process({binary_path("orvane"), "--help"});
  std::set<std::string> flags;
  static const std::regex flag(R"((?:^|[ ,])(--?[A-Za-z][-A-Za-z]*))");
  for (const std::string& line : lines(help.out)) {
    if (!line.starts_with("  -")) continue;
    const std::string names = line.substr(0, line.find("  ", 2));
    for (auto it = std::sregex_iterator(names.begin(), names.end(), flag);
         it != std::sregex_iterator(); ++it) {
      flags.insert((*it)[1]);
    }
  }
  return flags;
}

TEST(Completions, EachShellsFileNamesEveryOptionOfHelp) {
  const std::set<std::string> flags = help_flags();
  ASSERT_GT(flags.size(), 20U);
  ASSERT_TRUE(flags.contains("--columns"));
  for (const char* file : {"orvane", "_orvane", "orvane.fish"}) {
    const std::string script = read_file(COMPLETIONS + file);
    ASSERT_FALSE(script.empty()) << file;
    for (const std::string& name : flags) {
      // Fish names a flag without its dashes: "-l config", "-s c".
      const std::string fish =
          name.starts_with("--") ? "-l " + name.substr(2) + " " : "-s " + name.substr(1) + " ";
      const std::string wanted = std::string(file) == "orvane.fish" ? fish : name;
      EXPECT_NE(script.find(wanted), std::string::npos) << file << " lacks " << name;
    }
  }
}

// What bash's completion function offers for the words so far (the last is the one completed).
std::vector<std::string> bash_offers(const std::vector<std::string>& words) {
  std::string script = "source '" + COMPLETIONS + "orvane'\nCOMP_WORDS=(orvane";
  for (const std::string& word : words) script += " '" + word + "'";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
            "\n_orvane\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const ProcessResult run = run_process({"/bin/bash", "--norc", "-c", script});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> offered;
  for (const std::string& line : lines(run.out)) {
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

TEST(Completions, BashOffersTheValuesOfEachOption) {
  const TempDir dir;
  dir.write("sample-journal.jsonl", "");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {{"--color", ""}, {"auto", "always", "never"}},
      {{"--color", "="}, {"auto", "always", "never"}},
      {{"--color", "=", "ne"}, {"never"}},
      {{"--notify", "osc"}, {"osc9", "osc777", "osc99"}},
      {{"-t", ""}, {"A", "B", "C"}},
      {{"--columns", "symbol,r"}, {"symbol,rs", "symbol,rec"}},
      {{"--columns", "m"}, {"move", "mcap"}},
      {{"--col"}, {"--color", "--columns"}},
      {{"--standard", "--re"}, {"--replay"}},
      {{"--replay", dir.path() + "/sample"}, {dir.path() + "/sample-journal.jsonl"}},
      {{"--websocket-url", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(bash_offers(c.words), c.offered);
  }
}

TEST(Completions, FishOffersTheValuesOfEachOption) {
  struct Case {
    std::string line;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"orvane --color ", {"always", "auto", "never"}},
      {"orvane --columns symbol,pr", {"symbol,price"}},
      {"orvane --protocol ", {"quic", "ws"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ProcessResult run =
        run_process({"/usr/bin/fish", "--no-config", "-c",
                     "source '" + COMPLETIONS + "orvane.fish'; complete -C '" + c.line + "'"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> offered;
    for (const std::string& line : lines(run.out))
      offered.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(offered, c.offered) << run.out;
  }
}

TEST(Completions, ZshReadsItsFile) {
  const std::string file = COMPLETIONS + "_orvane";
  EXPECT_TRUE(read_file(file).starts_with("#compdef orvane\n"));
  const ProcessResult run = run_process({"/usr/bin/zsh", "-n", file});
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

}  // namespace
}  // namespace orvane::test

// The manual page against the program's own --help: the same options, each with its value name,
// help text, environment variable and default, so that neither can change without the other.
#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

const std::string PAGE_PATH = ORVANE_SOURCE_DIR "/docs/orvane.1";

// One option as --help or the page describes it.
struct OptionEntry {
  std::set<std::string> names;  // "-c", "--config"
  std::string value_name;       // empty for a flag
  std::string default_value;    // empty when none is shown
  std::string env;              // empty when none
  std::string text;             // the help text, or the page's whole paragraph
};

std::string collapse_spaces(const std::string& text) {
  static const std::regex spaces(R"(\s+)");
  std::string out = std::regex_replace(text, spaces, " ");
  while (!out.empty() && out.back() == ' ') out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

std::set<std::string> option_names(const std::string& text) {
  static const std::regex name(R"((?:^|[\s,|\[])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// CLI11's entries: "  -c,--config CONFIG=orvane.toml (Env:TESSALINE_CONFIG)" and the help text
// after it, on the same line or indented on the next ones.
std::vector<OptionEntry> parse_help(const std::string& help) {
  std::vector<std::string> raw;
  std::istringstream lines(help);
  std::string line;
  bool in_options = false;
  while (std::getline(lines, line)) {
    if (line == "Options:" || line == "OPTIONS:") {
      in_options = true;
    } else if (in_options && line.starts_with("  -")) {
      raw.push_back(line);
    } else if (in_options && line.starts_with("   ") && !raw.empty()) {
      raw.back() += " " + line;
    } else if (in_options && !line.empty()) {
      in_options = false;
    }
  }
  static const std::regex entry(
      R"(^(\S+)(?: ([A-Z][A-Z_]*)(?:=(\S*))?)?(?: \(Env:([A-Z_]+)\))? (.*)$)");
  std::vector<OptionEntry> options;
  for (const std::string& text : raw) {
    const std::string flat = collapse_spaces(text);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(flat, m, entry)) << "unexpected help entry: " << flat;
    if (m.empty()) continue;
    std::string names = m[1];
    std::replace(names.begin(), names.end(), ',', ' ');
    options.push_back({option_names(names), m[2], m[3], m[4], m[5]});
  }
  return options;
}

// The words of a roff argument list: spaces separate them except inside double quotes.
std::vector<std::string> roff_arguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

// The text one roff line shows: font macros join their arguments (.B, .I with spaces; .BR and
// the other alternating ones without); the layout macros show nothing.
std::string roff_line_text(std::string line) {
  static const std::vector<std::pair<std::regex, std::string>> escapes = {
      {std::regex(R"(\\f[BIRP])"), ""},
      {std::regex(R"(\\-)"), "-"},
      {std::regex(R"(\\\(dq)"), "\""},
      {std::regex(R"(\\[&%])"), ""},
      {std::regex(R"(\\e)"), "\\"}};
  if (line.starts_with(".")) {
    const auto space = line.find(' ');
    const std::string macro = line.substr(1, space == std::string::npos ? line.npos : space - 1);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    std::string joined;
    if (macro == "B" || macro == "I" || macro == "SM") {
      for (const std::string& arg : roff_arguments(rest))
        joined += (joined.empty() ? "" : " ") + arg;
    } else if (macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
               std::string("BIR").find(macro[1]) != std::string::npos) {
      for (const std::string& arg : roff_arguments(rest)) joined += arg;
    }
    line = joined;
  }
  for (const auto& [pattern, replacement] : escapes) {
    line = std::regex_replace(line, pattern, replacement);
  }
  return line;
}

struct Page {
  std::string synopsis;
  std::vector<OptionEntry> options;
};

// The SYNOPSIS text and the OPTIONS section's .TP entries (tag line, then the paragraph).
Page parse_page(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  Page page;
  std::string line, section;
  bool tag_next = false;
  while (std::getline(in, line)) {
    if (line.starts_with(".\\\"")) continue;
    if (line.starts_with(".SH ")) {
      section = line.substr(4);
      continue;
    }
    if (section == "SYNOPSIS") page.synopsis += roff_line_text(line) + " ";
    if (section != "OPTIONS") continue;
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    const std::string text = roff_line_text(line);
    if (tag_next) {
      OptionEntry option;
      option.names = option_names(text);
      static const std::regex value_name(R"(\b([A-Z][A-Z_]+)\s*$)");
      std::smatch m;
      if (std::regex_search(text, m, value_name)) option.value_name = m[1];
      page.options.push_back(option);
      tag_next = false;
    } else if (!page.options.empty()) {
      page.options.back().text += text + " ";
    }
  }
  for (OptionEntry& option : page.options) option.text = collapse_spaces(option.text);
  return page;
}

std::string help_output() {
  test::ProcessOptions options;
  options.env["NO_COLOR"] = std::nullopt;
  const auto result = test::run_process({test::binary_path("orvane"), "--help"}, options);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

std::string join(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

class ManualPage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    help_ = new std::vector<OptionEntry>(parse_help(help_output()));
    page_ = new Page(parse_page(PAGE_PATH));
  }
  static void TearDownTestSuite() {
    delete help_;
    delete page_;
  }
  static const OptionEntry* page_entry(const std::set<std::string>& names) {
    for (const OptionEntry& option : page_->options) {
      if (option.names == names) return &option;
    }
    return nullptr;
  }
  static std::vector<OptionEntry>* help_;
  static Page* page_;
};
std::vector<OptionEntry>* ManualPage::help_ = nullptr;
Page* ManualPage::page_ = nullptr;

TEST_F(ManualPage, ListsTheOptionsOfHelpAndNoOthers) {
  ASSERT_GE(help_->size(), 2u) << "no options found in --help";
  std::set<std::string> in_help, in_page;
  for (const OptionEntry& option : *help_) in_help.insert(join(option.names));
  for (const OptionEntry& option : page_->options) in_page.insert(join(option.names));
  EXPECT_EQ(in_page, in_help);
}

TEST_F(ManualPage, DescribesEachOptionAsHelpDoes) {
  for (const OptionEntry& help : *help_) {
    const std::string name = join(help.names);
    const OptionEntry* page = page_entry(help.names);
    if (!page) continue;  // reported by ListsTheOptionsOfHelpAndNoOthers
    EXPECT_EQ(page->value_name, help.value_name) << name;
    EXPECT_NE(page->text.find(help.text), std::string::npos)
        << name << ": the page lacks the help text \"" << help.text << "\"\n  page: " << page->text;
    if (!help.default_value.empty()) {
      // The whole value: "Default: ws" must not pass for a default of "wss".
      const std::string stated = "Default: " + help.default_value;
      const auto at = page->text.find(stated);
      const auto after = at == std::string::npos ? at : at + stated.size();
      EXPECT_TRUE(at != std::string::npos &&
                  (after == page->text.size() ||
                   std::string(" .,;").find(page->text[after]) != std::string::npos))
          << name << ": the page does not give the default " << help.default_value;
    }
    // Where the page names a variable (or none), it is the one --help names.
    static const std::regex env_statement(R"(Environment variable: ([A-Za-z_]+)\.)");
    std::smatch m;
    if (std::regex_search(page->text, m, env_statement)) {
      EXPECT_EQ(m[1].str(), help.env.empty() ? "none" : help.env) << name;
    } else {
      EXPECT_EQ(help.env, "") << name << ": the page does not name its environment variable";
    }
  }
}

TEST_F(ManualPage, SynopsisShowsEveryOption) {
  const std::set<std::string> shown = option_names(page_->synopsis);
  for (const OptionEntry& help : *help_) {
    bool found = false;
    for (const std::string& name : help.names) found = found || shown.contains(name);
    EXPECT_TRUE(found) << join(help.names) << " is missing from the synopsis: " << page_->synopsis;
  }
}

// The title line names the version, which must follow the program's.
TEST(ManualPageFormat, TitleCarriesTheProgramVersion) {
  const auto version = test::run_process({test::binary_path("orvane"), "--version"});
  ASSERT_EQ(version.exit_status, 0) << version.err;
  static const std::regex number(R"(^orvane (\S+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(version.out, m, number)) << version.out;
  std::ifstream in(PAGE_PATH);
  std::string line;
  while (std::getline(in, line) && !line.starts_with(".TH ")) {
  }
  EXPECT_NE(line.find("\"orvane " + m[1].str() + "\""), std::string::npos) << line;
}

TEST(ManualPageFormat, FormatsWithoutWarnings) {
  const auto result =
      test::run_process({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", PAGE_PATH});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace orvane

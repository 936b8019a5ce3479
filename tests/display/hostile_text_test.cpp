// Text from a server that carries control characters: drawn with each one replaced by a visible
// U+FFFD, so it can neither act on the terminal nor move a column.
//
// Each case draws a row carrying hostile text and its twin, the same row with each control
// character written as a plain character of the same size in bytes ("X" for C0 and DEL, "é" for
// a C1 character). With the stand-ins mapped to one letter the two screens must be the same:
// every replacement is visible, and widths, cuts and padding are those of the text as sent.

#include "display_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {
namespace {

constexpr std::string_view REPLACEMENT = "\uFFFD";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The twin of hostile text: every control character swapped for a plain one of the same size.
std::string twin_of(std::string_view hostile) {
  std::string twin;
  for (std::size_t at = 0; at < hostile.size(); ++at) {
    const auto byte = static_cast<unsigned char>(hostile[at]);
    const auto next = at + 1 < hostile.size() ? static_cast<unsigned char>(hostile[at + 1]) : 0U;
    if (byte < 0x20U || byte == 0x7FU) {
      twin += 'X';
    } else if (byte == 0xC2U && next >= 0x80U && next <= 0x9FU) {
      twin += "\u00e9";
      ++at;
    } else {
      twin += hostile[at];
    }
  }
  return twin;
}

// The control bytes of a redraw that are not the table's own (its colour, erase and cursor
// sequences, carriage returns and line ends), spelled out; empty when there are none.
std::string foreign_controls(std::string_view drawn) {
  const std::string shown = visible(drawn);
  std::string found;
  for (std::size_t at = 0; at < shown.size(); ++at) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    const auto next = at + 1 < shown.size() ? static_cast<unsigned char>(shown[at + 1]) : 0U;
    if ((byte < 0x20U && byte != '\n') || byte == 0x7FU ||
        (byte == 0xC2U && next >= 0x80U && next <= 0x9FU)) {
      found += fmt::format("[{:#04x} at {}]", byte, at);
    }
  }
  if (shown.find("<esc>") != std::string::npos) found += "[an escape sequence of the data]";
  return found;
}

struct HostileCase {
  const char* name;
  std::string text;
  std::function<void(AlertRow&, const std::string&)> put;
};

std::vector<HostileCase> hostile_cases() {
  const auto news = [](AlertRow& row) { row.has_breaking_news = true; };
  return {
      {"symbol sets the window title", "EV\x1b]0;PWNED\x07",
       [](AlertRow& row, const std::string& text) { row.symbol = text; }},
      {"keyword clears the screen", "a\x1b[2Jb",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         row.breaking_news_keywords = {text};
       }},
      {"keywords of 12 bytes as sent stay whole",
       "merger\x1b,\x07"
       "fda",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         const std::size_t comma = text.find(',');
         row.breaking_news_keywords = {text.substr(0, comma), text.substr(comma + 1)};
       }},
      {"C1 CSI in UTF-8 inside keywords", "\xc2\x9bmerger,fda",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         row.breaking_news_keywords = {text};
       }},
      {"headline sets the window title", "h\x1b]0;T\x07",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         row.news_headline = text;
       }},
      {"ESC as the last character the headline keeps", std::string(78, 'a') + "\x1b" + "bbbbb",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         row.news_headline = text;
       }},
      {"ESC as the first character the headline loses", std::string(79, 'a') + "\x1b" + "bbbb",
       [news](AlertRow& row, const std::string& text) {
         news(row);
         row.news_headline = text;
       }},
      {"ESC at the company name's cut", std::string(26, 'c') + "\x1b" + "cccc",
       [](AlertRow& row, const std::string& text) { row.company_name = text; }},
      {"C1 characters in sector and industry", "Tech\xc2\x9bnology/\xc2\x90Software",
       [](AlertRow& row, const std::string& text) {
         const std::size_t slash = text.find('/');
         row.sector = text.substr(0, slash);
         row.industry = text.substr(slash + 1);
       }},
      {"source of nothing but controls", std::string("\x00\x01\x1b\x7f", 4),
       [](AlertRow& row, const std::string& text) { row.data_source = text; }},
      {"country, float, volume, tier and type code", "\xc2\x85|\x7f\x7f|1.2\rM|\x1b|\x07",
       [](AlertRow& row, const std::string& text) {
         std::vector<std::string> parts;
         std::size_t from = 0;
         for (std::size_t bar = text.find('|'); bar != std::string::npos;
              from = bar + 1, bar = text.find('|', from)) {
           parts.push_back(text.substr(from, bar - from));
         }
         parts.push_back(text.substr(from));
         row.country = parts.at(0);
         row.float_display = parts.at(1);
         row.volume_display = parts.at(2);
         row.tier_display = parts.at(3);
         row.alert_type_code = parts.at(4);
       }},
  };
}

std::string drawn(DisplayMode mode, const AlertRow& row) {
  DisplayRig rig(display_config(mode, 2));
  rig.display.add_alert(row);
  return rig.out.text();
}

TEST(HostileText, IsDrawnVisiblyInPlaceAndNeverAsControls) {
  for (const HostileCase& c : hostile_cases()) {
    for (const DisplayMode mode : {DisplayMode::compact, DisplayMode::standard}) {
      SCOPED_TRACE(fmt::format("{} ({})", c.name, display_mode_name(mode)));
      AlertRow hostile = full_row();
      AlertRow twin = full_row();
      c.put(hostile, c.text);
      c.put(twin, twin_of(c.text));
      ASSERT_NE(c.text, twin_of(c.text));

      const std::string shown = drawn(mode, hostile);
      EXPECT_EQ(foreign_controls(shown), "");
      expect_same_text(visible(replace_all(drawn(mode, twin), "\u00e9", "X")),
                       visible(replace_all(shown, REPLACEMENT, "X")));
    }
  }
}

// News arrives apart from the alert; its headline and keywords are drawn by the same rule.
TEST(HostileText, NewsAppliedToARowIsDrawnVisibly) {
  DisplayRig rig(display_config(DisplayMode::standard, 1));
  rig.display.add_alert(full_row("ABCD"));
  rig.out.reset();
  const std::vector<std::string> keywords = {"a\x1b[2Jb", "\xc2\x9d"};
  rig.display.apply_news("ABCD", "h\x1b]0;T\x07", std::nullopt, keywords, 0.0F);
  const std::string shown = rig.out.text();
  EXPECT_EQ(foreign_controls(shown), "");
  EXPECT_NE(shown.find("a\uFFFD[2Jb,\uFFFD"), std::string::npos) << visible(shown);
  EXPECT_NE(shown.find(">> h\uFFFD]0;T\uFFFD" + std::string(75, ' ') + "\x1b[0m"),
            std::string::npos)
      << visible(shown);
}

// Text without control characters is drawn byte for byte as it came, wide and accented
// characters included.
TEST(HostileText, PlainTextIsUntouched) {
  AlertRow row = full_row("\u00c9TAT");
  row.company_name = "Soci\u00e9t\u00e9 \u6f22\u5b57 \u00a0Corp";
  const std::string shown = drawn(DisplayMode::standard, row);
  EXPECT_EQ(shown.find(REPLACEMENT), std::string::npos);
  EXPECT_NE(shown.find("\u00c9TAT"), std::string::npos);
  EXPECT_NE(shown.find("Soci\u00e9t\u00e9 \u6f22\u5b57 \u00a0Corp | "), std::string::npos);
}

}  // namespace
}  // namespace orvane::test

/*
 * Pins down how the text helpers count, cut, pad, shorten, repeat and wrap UTF-8 text, with code
 * points as the unit of every width. The append helpers add to the end of a caller's string, so
 * cases clear `out` between checks unless they test that earlier content stays. The in-place
 * helpers take a byte offset first and leave what lies before it alone.
 */
#include "display/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::text {
namespace {

// "μ" is two bytes, "─" three, "漢" three (and two terminal columns, which must not matter).
TEST(Text, CountsCodePointsNotBytesOrColumns) {
  EXPECT_EQ(code_points(""), 0U);
  EXPECT_EQ(code_points("abc"), 3U);
  EXPECT_EQ(code_points("\u03bcSqueeze"), 8U);
  EXPECT_EQ(code_points("\u2500\u2500\u2500"), 3U);
  EXPECT_EQ(code_points("\u6f22\u5b57"), 2U);
  EXPECT_EQ(code_points("\U0001F600"), 1U);
}

TEST(Text, PrefixEndsOnACharacterBoundary) {
  EXPECT_EQ(first_code_points("abcdef", 3), "abc");
  EXPECT_EQ(first_code_points("ab", 5), "ab");
  EXPECT_EQ(first_code_points("abc", 0), "");
  EXPECT_EQ(first_code_points("\u03bc\u03bc\u03bc", 2), "\u03bc\u03bc");
  EXPECT_EQ(first_code_points("a\u2500b", 2), "a\u2500");
  EXPECT_EQ(first_code_points("\U0001F600x", 1), "\U0001F600");
}

TEST(Text, PaddingCountsCodePoints) {
  std::string out;
  append_left(out, "\u03bcS", 4);
  EXPECT_EQ(out, "\u03bcS  ");
  out.clear();
  // One code point in a width of 3 gets two spaces, although a terminal draws this character two
  // columns wide.
  append_right(out, "\u6f22", 3);
  EXPECT_EQ(out, "  \u6f22");
  out.clear();
  // Padding never cuts: both texts exceed their widths and land whole, one after the other.
  append_left(out, "toolong", 3);
  append_right(out, "xyz", 2);
  EXPECT_EQ(out, "toolongxyz");
}

TEST(Text, ShortensOnlyPastTheLongestLength) {
  std::string out;
  append_shortened(out, "abcde", 5, 2);
  EXPECT_EQ(out, "abcde");
  out.clear();
  append_shortened(out, "abcdef", 5, 2);
  EXPECT_EQ(out, "ab...");
  out.clear();
  // Four code points exceed the limit of 3, so two are kept and the dots make five: the result may
  // be longer than the limit.
  append_shortened(out, "\u03bc\u03bc\u03bc\u03bc", 3, 2);
  EXPECT_EQ(out, "\u03bc\u03bc...");
}

TEST(Text, FittedTextFillsItsWidthExactly) {
  std::string out;
  append_fitted(out, "ab", 6, 3);
  EXPECT_EQ(out, "ab    ");
  out.clear();
  append_fitted(out, "\u2500\u2500\u2500\u2500\u2500\u2500\u2500", 6, 3);
  EXPECT_EQ(out, "\u2500\u2500\u2500...");
}

TEST(Text, ShortensTheTailInPlace) {
  std::string s = "keep|\u03bc\u03bc\u03bc\u03bc\u03bc";
  // Offset 5 is just past "keep|"; five code points exceed 4, so one stays and the dots bring the
  // tail to exactly 4.
  shorten_tail(s, 5, 4, 1);
  EXPECT_EQ(s, "keep|\u03bc...");
  std::string fits = "keep|abcd";
  shorten_tail(fits, 5, 4, 1);
  EXPECT_EQ(fits, "keep|abcd");
}

TEST(Text, RepeatsPieces) {
  std::string out = ">";
  append_repeated(out, "\u2500", 3);
  append_repeated(out, "x", 0);
  EXPECT_EQ(out, ">\u2500\u2500\u2500");
}

// Prose wraps on its spaces; a word wider than a line is cut at the width, never lost.
TEST(Text, WrapsWordsAtTheWidth) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::vector<std::string_view> lines;
  };
  // The remainder of a cut word shares its line with the next word ("kl mn"), but an overlong word
  // starts on a fresh line. Width 0 still yields one character per line.
  const Case cases[] = {
      {"", 10, {}},
      {"   ", 10, {}},
      {"short", 10, {"short"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"exactly ten", 10, {"exactly", "ten"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"  lead and  double  ", 10, {"lead and", "double"}},
      {"abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},
      {"ab abcdefghij", 5, {"ab", "abcde", "fghij"}},
      {"μμμ μμ", 6, {"μμμ μμ"}},
      {"漢漢漢漢", 3, {"漢漢漢", "漢"}},
      {"x y", 0, {"x", "y"}},
  };
  // Reused without clearing, so wrap_words has to replace the previous case's lines.
  std::vector<std::string_view> lines;
  for (const Case& c : cases) {
    wrap_words(c.text, c.width, lines);
    EXPECT_EQ(lines, c.lines) << "\"" << c.text << "\" at " << c.width;
  }
}

// A hyperlink's address is no printed text: a cut at the edge keeps the link whole and counts
// only its label.
TEST(Text, CutKeepsOperatingSystemCommandsWhole) {
  std::string line = "\x1b]8;;https://x.example/AB\x1b\\AB\x1b]8;;\x1b\\ cdef";
  // A, B, the space and c use up the four columns.
  cut_lines(line, 0, 4);
  EXPECT_EQ(line, "\x1b]8;;https://x.example/AB\x1b\\AB\x1b]8;;\x1b\\ c");
  std::string with_bell = "\x1b]8;;u\aABC\x1b]8;;\aD";
  // Here BEL ends each command; C and D are dropped, yet the closing command between them stays.
  cut_lines(with_bell, 0, 2);
  EXPECT_EQ(with_bell, "\x1b]8;;u\aAB\x1b]8;;\a");
}

}  // namespace
}  // namespace orvane::text

/*
 * Feeds terminal input bytes through a KeyDecoder and checks both the key events that come out and
 * which of them is_quit_key accepts. The table-driven test passes each case's reads in turn to one
 * decoder, since a sequence or a UTF-8 character may be split between reads and its first part has
 * to be remembered. The last test drives a decoder directly to set the flag saying that more input
 * is waiting, which decides what a trailing Escape byte means.
 */
#include "session/keys.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace orvane {

// Found by argument-dependent lookup, so it lives beside KeyEvent.
void PrintTo(const KeyEvent& key, std::ostream* out) {
  *out << "{code " << static_cast<int>(key.code) << ", char "
       << static_cast<unsigned>(key.character) << (key.control ? ", ctrl" : "")
       << (key.alt ? ", alt" : "") << "}";
}

namespace {

using Code = KeyEvent::Code;

// Control keys are expected as the lowercase letter plus the flag: byte 0x03 is chr('c', true), as
// 0x03 + 0x60 is 'c'.
constexpr KeyEvent chr(char32_t c, bool control = false, bool alt = false) {
  return KeyEvent{Code::character, c, control, alt};
}
constexpr KeyEvent ESCAPE{Code::escape, 0, false, false};
// Tab, F1 and Insert all end up here: such a key still gives one event, so its bytes don't leak
// out as typed characters.
constexpr KeyEvent OTHER{Code::other, 0, false, false};
constexpr KeyEvent key(Code code) {
  return KeyEvent{code, 0, false, false};
}

std::vector<KeyEvent> decode(std::vector<std::string> reads) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  for (const auto& read : reads) decoder.feed(read, keys);
  return keys;
}

struct DecodeCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> reads;
  std::vector<KeyEvent> keys;
  // Runs parallel to keys, one verdict for each expected event.
  std::vector<bool> quits;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoding, GivesTheKeysAndWhichOfThemQuit) {
  const auto keys = decode(GetParam().reads);
  // Fatal on a mismatch, because the verdicts below only line up with the expected keys when these
  // agree.
  ASSERT_EQ(keys, GetParam().keys);
  std::vector<bool> quits;
  for (const auto& key : keys) quits.push_back(is_quit_key(key));
  EXPECT_EQ(quits, GetParam().quits);
}

// Modifiers on cursor keys are dropped: "\x1b[1;5C" gives plain right. In the split case "\x1b[1;"
// gives nothing until "5A" completes it as up. When adding rows, remember that a hex digit
// straight after \x1b would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoding,
    testing::Values(
        DecodeCase{"LowerAndUpperQ", {"q", "Q"}, {chr('q'), chr('Q')}, {true, true}},
        DecodeCase{"PlainLettersDoNothing", {"cx"}, {chr('c'), chr('x')}, {false, false}},
        DecodeCase{"ControlC", {"\x03"}, {chr('c', true)}, {true}},
        DecodeCase{
            "OtherControlKeys", {"\x01\x11"}, {chr('a', true), chr('q', true)}, {false, true}},
        DecodeCase{"EnterTabBackspace",
                   {"\r\n\t\x7f"},
                   {key(Code::enter), key(Code::enter), OTHER, key(Code::backspace)},
                   {false, false, false, false}},
        DecodeCase{"LoneEscape", {"\x1b"}, {ESCAPE}, {true}},
        DecodeCase{"ArrowKeys",
                   {"\x1b[A\x1b[B\x1b[C\x1b[D"},
                   {key(Code::up), key(Code::down), key(Code::right), key(Code::left)},
                   {false, false, false, false}},
        DecodeCase{
            "ArrowKeysInApplicationMode",
            {"\x1bOA\x1bOB\x1bOH\x1bOF\x1bOD"},
            {key(Code::up), key(Code::down), key(Code::home), key(Code::end), key(Code::left)},
            {false, false, false, false, false}},
        DecodeCase{"PageHomeAndEndInEachSpelling",
                   {"\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
                   {key(Code::page_up), key(Code::page_down), key(Code::home), key(Code::end),
                    key(Code::home), key(Code::end), key(Code::home), key(Code::end)},
                   {false, false, false, false, false, false, false, false}},
        DecodeCase{"FunctionAndModifiedKeys",
                   {"\x1bOP\x1b[15~\x1b[1;5C\x1b[5;3~\x1b[2~"},
                   {OTHER, OTHER, key(Code::right), key(Code::page_up), OTHER},
                   {false, false, false, false, false}},
        DecodeCase{"SequenceSplitAcrossReads",
                   {"\x1b[1;", "5A", "x"},
                   {key(Code::up), chr('x')},
                   {false, false}},
        DecodeCase{"AltQStillQuits", {"\x1bq"}, {chr('q', false, true)}, {true}},
        DecodeCase{"DoubleEscape", {"\x1b\x1b"}, {ESCAPE, ESCAPE}, {true, true}},
        DecodeCase{"MultibyteCharacter",
                   {"\xce\xbc", "\xe2\x94", "\x80"},
                   {chr(U'\u03bc'), chr(U'\u2500')},
                   {false, false}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

// A burst of keys is read in chunks; one that ends with the Escape of a sequence, while more
// input waits, must not be taken for the Escape key (which quits).
TEST(KeyDecoder, AnEscapeEndingAReadWithMoreInputWaitingStartsASequence) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  // The flag holds the Escape back, so only 'x' comes out here; "[15~" then completes the sequence
  // as a single OTHER.
  decoder.feed("x\x1b", keys, true);
  decoder.feed("[15~", keys);
  EXPECT_EQ(keys, (std::vector<KeyEvent>{chr('x'), OTHER}));
  decoder.feed("\x1b", keys);
  EXPECT_EQ(keys.back(), ESCAPE) << "with nothing waiting it is the Escape key";
}

}  // namespace
}  // namespace orvane

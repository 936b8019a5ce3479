#include "session/keys.hpp"

namespace orvane {
namespace {

constexpr char ESC = '\x1b';

using Code = KeyEvent::Code;

// Length of the UTF-8 sequence that starts with `lead`, or 1 for a stray byte.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

char32_t utf8_decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  char32_t value = lead & (0x7F >> bytes.size());
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  return value;
}

// A single key that is not an escape sequence: a control byte or one UTF-8 character.
KeyEvent plain_key(std::string_view bytes) {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  switch (byte) {
    case '\r':
    case '\n':
      return KeyEvent{Code::enter, 0, false, false};
    case 0x7F:
      return KeyEvent{Code::backspace, 0, false, false};
    case '\t':
    case 0x00:
      return KeyEvent{Code::other, 0, false, false};
    default:
      break;
  }
  if (byte < 0x20) {
    // Control+letter arrives as the letter's position in the alphabet.
    return KeyEvent{Code::character, static_cast<char32_t>('a' + byte - 1), true, false};
  }
  return KeyEvent{Code::character, utf8_decode(bytes), false, false};
}

// The four arrows, Home and End by their letter, as both "\x1b[" and "\x1bO" sequences end.
Code letter_key(char letter) {
  switch (letter) {
    case 'A':
      return Code::up;
    case 'B':
      return Code::down;
    case 'C':
      return Code::right;
    case 'D':
      return Code::left;
    case 'H':
      return Code::home;
    case 'F':
      return Code::end;
    default:
      return Code::other;
  }
}

// The key a control sequence names ("\x1b[" parameters and a final byte): a letter ("\x1b[A",
// "\x1b[1;5H": modifiers do not change the key), or a number and "~" ("\x1b[5~" is Page Up).
Code csi_key(std::string_view parameters, char final_byte) {
  if (final_byte != '~') return letter_key(final_byte);
  const std::string_view number = parameters.substr(0, parameters.find(';'));
  if (number == "1" || number == "7") return Code::home;
  if (number == "4" || number == "8") return Code::end;
  if (number == "5") return Code::page_up;
  if (number == "6") return Code::page_down;
  return Code::other;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out, bool more_follows) {
  pending_.append(bytes);
  const std::string_view input = pending_;
  std::size_t i = 0;
  while (i < input.size()) {
    if (input[i] != ESC) {
      const std::size_t length = utf8_length(static_cast<unsigned char>(input[i]));
      if (i + length > input.size()) break;  // wait for the rest of the character
      out.push_back(plain_key(input.substr(i, length)));
      i += length;
      continue;
    }
    if (i + 1 == input.size()) {
      // A burst of keys (a paste, many arrows) is read in chunks that may end inside a sequence.
      if (more_follows) break;
      out.push_back(KeyEvent{Code::escape, 0, false, false});
      ++i;
      continue;
    }
    const char next = input[i + 1];
    if (next == '[') {
      // Control sequence: parameters, then a final byte from '@' to '~'.
      std::size_t end = i + 2;
      while (end < input.size() && (input[end] < 0x40 || input[end] > 0x7E)) ++end;
      if (end == input.size()) break;  // cut off: wait for the rest
      out.push_back(
          KeyEvent{csi_key(input.substr(i + 2, end - i - 2), input[end]), 0, false, false});
      i = end + 1;
    } else if (next == 'O') {
      if (i + 2 >= input.size()) break;
      out.push_back(KeyEvent{letter_key(input[i + 2]), 0, false, false});
      i += 3;
    } else if (next == ESC) {
      out.push_back(KeyEvent{Code::escape, 0, false, false});
      ++i;
    } else {
      // Escape before a key is how terminals send Alt with that key.
      const std::size_t length = utf8_length(static_cast<unsigned char>(next));
      if (i + 1 + length > input.size()) break;
      KeyEvent key = plain_key(input.substr(i + 1, length));
      key.alt = true;
      out.push_back(key);
      i += 1 + length;
    }
  }
  pending_.erase(0, i);
}

bool is_quit_key(const KeyEvent& key) {
  if (key.code == Code::escape) return true;
  if (key.code != Code::character) return false;
  if (key.character == U'q' || key.character == U'Q') return true;
  return key.character == U'c' && key.control;
}

}  // namespace orvane

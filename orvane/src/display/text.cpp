#include "display/text.hpp"

#include <algorithm>

namespace orvane::text {
namespace {

// Continuation bytes of a UTF-8 sequence look like 10xxxxxx; every other byte starts a character.
constexpr bool starts_code_point(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
}

// Bytes of the UTF-8 sequence that `lead` starts; a stray continuation byte counts alone.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0U) return 4;
  if (lead >= 0xE0U) return 3;
  if (lead >= 0xC0U) return 2;
  return 1;
}

// Bytes of the escape sequence at `at`: a CSI ("\x1b[" parameters, then a final byte from '@' to
// '~'), an OSC ("\x1b]" up to BEL or "\x1b\\"), or the escape and the one byte after it.
std::size_t escape_length(std::string_view s, std::size_t at) {
  std::size_t end = at + 1;
  if (end < s.size() && s[end] == '[') {
    ++end;
    while (end < s.size() && (s[end] < '@' || s[end] > '~')) ++end;
  } else if (end < s.size() && s[end] == ']') {
    ++end;
    while (end < s.size() && s[end] != '\x07' &&
           !(s[end] == '\x1b' && end + 1 < s.size() && s[end + 1] == '\\')) {
      ++end;
    }
    if (end < s.size() && s[end] == '\x1b')
      ++end;  // ESC \ ends it; the return counts its second byte
  }
  return std::min(end + 1, s.size()) - at;
}

}  // namespace

std::size_t code_points(std::string_view s) {
  std::size_t count = 0;
  for (const char byte : s) count += starts_code_point(byte) ? 1 : 0;
  return count;
}

std::string_view first_code_points(std::string_view s, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!starts_code_point(s[i])) continue;
    if (seen == count) return s.substr(0, i);
    ++seen;
  }
  return s;
}

void append_left(std::string& out, std::string_view s, std::size_t width) {
  out.append(s);
  const std::size_t length = code_points(s);
  if (length < width) out.append(width - length, ' ');
}

void append_right(std::string& out, std::string_view s, std::size_t width) {
  const std::size_t length = code_points(s);
  if (length < width) out.append(width - length, ' ');
  out.append(s);
}

void append_repeated(std::string& out, std::string_view piece, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.append(piece);
}

void append_shortened(std::string& out, std::string_view s, std::size_t longest, std::size_t keep) {
  if (code_points(s) <= longest) {
    out.append(s);
    return;
  }
  out.append(first_code_points(s, keep));
  out.append("...");
}

void append_fitted(std::string& out, std::string_view s, std::size_t longest, std::size_t keep) {
  const std::size_t start = out.size();
  append_shortened(out, s, longest, keep);
  const std::size_t length = code_points(std::string_view(out).substr(start));
  if (length < longest) out.append(longest - length, ' ');
}

void shorten_tail(std::string& s, std::size_t start, std::size_t longest, std::size_t keep) {
  const std::string_view tail = std::string_view(s).substr(start);
  if (code_points(tail) <= longest) return;
  s.resize(start + first_code_points(tail, keep).size());
  s += "...";
}

void cut_lines(std::string& s, std::size_t start, std::size_t columns) {
  std::size_t kept_end = start;  // where the next kept byte goes
  std::size_t printed = 0;       // printed code points of the current line
  std::size_t at = start;
  while (at < s.size()) {
    const auto byte = static_cast<unsigned char>(s[at]);
    std::size_t length = 1;
    bool keep = true;
    if (byte == 0x1BU) {
      length = escape_length(s, at);
    } else if (byte == '\n') {
      printed = 0;
    } else if (byte >= 0x20U && byte != 0x7FU) {
      length = std::min(sequence_length(byte), s.size() - at);
      keep = printed < columns;
      if (keep) ++printed;
    }
    if (keep) {
      // kept_end never passes `at`, so a forward copy never overwrites what it still reads.
      if (kept_end != at)
        std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(at), length,
                    s.begin() + static_cast<std::ptrdiff_t>(kept_end));
      kept_end += length;
    }
    at += length;
  }
  s.resize(kept_end);
}

void cut_to_bytes(std::string& s, std::size_t bytes) {
  if (s.size() <= bytes) return;
  std::size_t end = bytes;
  while (end > 0 && !starts_code_point(s[end])) --end;
  s.resize(end);
}

void wrap_words(std::string_view s, std::size_t width, std::vector<std::string_view>& lines) {
  lines.clear();
  width = std::max<std::size_t>(width, 1);
  std::size_t line_start = 0, line_end = 0, line_width = 0;  // the line being filled
  bool open = false;
  std::size_t at = 0;
  while (at < s.size()) {
    if (s[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t word_end = std::min(s.find(' ', at), s.size());
    std::string_view word = s.substr(at, word_end - at);
    std::size_t word_width = code_points(word);
    const std::size_t gap = at - line_end;  // the spaces before the word, one byte each
    if (open && line_width + gap + word_width <= width) {
      line_width += gap + word_width;
      line_end = word_end;
      at = word_end;
      continue;
    }
    if (open) lines.push_back(s.substr(line_start, line_end - line_start));
    // A word wider than a line fills whole lines; its rest opens the next.
    while (word_width > width) {
      const std::string_view piece = first_code_points(word, width);
      lines.push_back(piece);
      at += piece.size();
      word.remove_prefix(piece.size());
      word_width -= width;
    }
    line_start = at;
    line_end = word_end;
    line_width = word_width;
    open = true;
    at = word_end;
  }
  if (open) lines.push_back(s.substr(line_start, line_end - line_start));
}

}  // namespace orvane::text

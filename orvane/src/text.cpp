/*
 * Measures, pads and shortens UTF-8 text by code points, so a multi-byte character counts once and
 * is not split. The append functions add to the caller's string, and shorten_tail cuts one in
 * place.
 */
#include "text.hpp"

namespace orvane::text {
namespace {

// Continuation bytes of a UTF-8 sequence look like 10xxxxxx; every other byte starts a character.
constexpr bool starts_code_point(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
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
    // Cutting where the next character starts keeps the last one whole: "aéb" with count 2 gives 3
    // bytes.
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

// A shortened text has keep + 3 code points, so keep 7 suits longest 10; a larger keep would
// overrun it.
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
  // Measures only what was just added, since out may already hold other text.
  const std::size_t length = code_points(std::string_view(out).substr(start));
  if (length < longest) out.append(longest - length, ' ');
}

void shorten_tail(std::string& s, std::size_t start, std::size_t longest, std::size_t keep) {
  const std::string_view tail = std::string_view(s).substr(start);
  if (code_points(tail) <= longest) return;
  // tail views s itself, so its cut length is worked out before the resize.
  s.resize(start + first_code_points(tail, keep).size());
  s += "...";
}

}  // namespace orvane::text

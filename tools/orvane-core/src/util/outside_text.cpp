/*
 * Scans text byte by byte or character by character and replaces, escapes or removes what a
 * terminal could act on. control_length and utf8_length classify the bytes at a position, and the
 * append functions use the length to decide how far to move on. The printable functions look for
 * control characters only, while the loggable and removing ones also validate each character, so
 * they accept arbitrary bytes.
 */
#include "util/outside_text.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <iterator>

namespace orvane::outside_text {
namespace {

constexpr unsigned char C1_LEAD = 0xC2U;  // U+0080-U+00BF: C2 80-BF; the C1 range is C2 80-9F

constexpr bool is_c0_or_del(unsigned char byte) {
  return byte < 0x20U || byte == 0x7FU;
}
constexpr bool is_c1_tail(unsigned char byte) {
  return byte >= 0x80U && byte <= 0x9FU;
}

unsigned char byte_at(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// Bytes of the control character at `at`: 1 for C0 and DEL, 2 for C1, 0 for anything else.
std::size_t control_length(std::string_view text, std::size_t at) {
  const unsigned char byte = byte_at(text, at);
  if (is_c0_or_del(byte)) return 1;
  // The size test comes first, so a C2 as the last byte is never paired with a byte past the end.
  if (byte == C1_LEAD && at + 1 < text.size() && is_c1_tail(byte_at(text, at + 1))) return 2;
  return 0;
}

// Bytes of the UTF-8 character starting at `at`, or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  // The lead byte only suggests a length; validation decides. A stray continuation byte such as
  // 0x80 is tried as length 1 and fails.
  const unsigned char lead = byte_at(text, at);
  std::size_t length = 1;
  if (lead >= 0xF0U) {
    length = 4;
  } else if (lead >= 0xE0U) {
    length = 3;
  } else if (lead >= 0xC0U) {
    length = 2;
  }
  if (at + length > text.size()) return 0;
  return simdjson::validate_utf8(text.data() + at, length) ? length : 0;
}

}  // namespace

bool has_control(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (control_length(text, at) != 0) return true;
  }
  return false;
}

void append_printable(std::string& out, std::string_view text) {
  std::size_t clean_from = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = control_length(text, at);
    if (length == 0) {
      // Stepping by single bytes cannot find a false control inside a longer UTF-8 character: its
      // continuation bytes are 0x80-0xBF, so none is C0, DEL or the C2 lead.
      ++at;
      continue;
    }
    out.append(text, clean_from, at - clean_from);
    out += REPLACEMENT;
    at += length;
    clean_from = at;
  }
  // When the text ends in a control character, clean_from equals the size and this appends
  // nothing.
  out.append(text, clean_from);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_printable(out, text);
  return out;
}

// The result points into `text` or into `storage`, so both must outlive it, and `storage` must not
// be changed while it is in use.
std::string_view printable_view(std::string_view text, std::string& storage) {
  if (!has_control(text)) return text;
  storage.clear();
  append_printable(storage, text);
  return storage;
}

bool is_loggable(std::string_view text) {
  return !has_control(text) && simdjson::validate_utf8(text.data(), text.size());
}

void append_loggable(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = byte_at(text, at);
    if (is_c0_or_del(byte)) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
      ++at;
      continue;
    }
    const std::size_t length = utf8_length(text, at);
    if (length == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
      // Only one byte is consumed, so a valid character right after a broken sequence is still
      // kept.
      ++at;
    } else if (length == 2 && byte == C1_LEAD && is_c1_tail(byte_at(text, at + 1))) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte_at(text, at + 1));
      at += 2;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
}

void append_without_controls(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_length(text, at);
    if (length == 0 || control_length(text, at) != 0) {
      at += length == 0 ? 1 : length;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
}

std::string loggable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_loggable(out, text);
  return out;
}

}  // namespace orvane::outside_text

/*
 * Filters colours out of terminal output on its way to another sink. append_without_colours copies
 * plain bytes and hands each SGR sequence's parameters to append_kept, which copies only those
 * that set no colour. Nothing is remembered between calls, so a sequence must arrive whole within
 * one write.
 */
#include "display/colourless.hpp"

#include <charconv>
#include <cstddef>

namespace orvane::display {
namespace {

constexpr std::string_view CSI = "\x1b[";

// Any other byte ends the scan. For ESC [ ? 25 l it stops at '?', so the sequence has no
// parameters here and passes unchanged.
bool is_parameter(char c) {
  return (c >= '0' && c <= '9') || c == ';' || c == ':';
}

// Empty text gives 0, which is what a missing SGR parameter means. Reading stops at a colon, so
// "38:5:208" gives 38.
unsigned number(std::string_view text) {
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool is_colour(unsigned code) {
  return (code >= 30 && code <= 49) || (code >= 90 && code <= 97) || (code >= 100 && code <= 107) ||
         code == 58 || code == 59;
}

// Takes the next parameter off the front of `parameters`.
std::string_view next_parameter(std::string_view& parameters) {
  const std::size_t end = parameters.find(';');
  const std::string_view parameter = parameters.substr(0, end);
  parameters.remove_prefix(end == std::string_view::npos ? parameters.size() : end + 1);
  return parameter;
}

// The parameters of an SGR sequence ("1;38;5;208") without their colours, appended to `out`;
// false when none is left.
bool append_kept(std::string& out, std::string_view parameters) {
  bool any = false;
  while (true) {
    // Has to be asked before next_parameter removes the separator.
    const bool last = parameters.find(';') == std::string_view::npos;
    const std::string_view parameter = next_parameter(parameters);
    const unsigned code = number(parameter);
    // In the colon form the whole colour is one parameter, so nothing after it may be skipped;
    // is_colour drops it below. For "1;38;5;208", 1 is kept, 38 has mode 5, one more parameter
    // (208) goes, and "1" is left.
    if ((code == 38 || code == 48 || code == 58) && parameter.find(':') == parameter.npos) {
      // 38;5;n and 38;2;r;g;b: the colour's own parameters go with it.
      const unsigned mode = last ? 0 : number(next_parameter(parameters));
      const int more = mode == 5 ? 1 : mode == 2 ? 3 : 0;
      for (int i = 0; i < more; ++i) next_parameter(parameters);
    } else if (!is_colour(code)) {
      if (any) out += ';';
      out += parameter;
      any = true;
    }
    // The skipping above may have used up the remaining parameters even when 38 itself was not the
    // last.
    if (last || parameters.empty()) break;
  }
  return any;
}

}  // namespace

bool colours_wanted(ColorWhen when, const char* no_color) {
  switch (when) {
    case ColorWhen::always:
      return true;
    case ColorWhen::never:
      return false;
    case ColorWhen::automatic:
      break;
  }
  return no_color == nullptr || *no_color == '\0';
}

void append_without_colours(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t csi = bytes.find(CSI);
    if (csi == std::string_view::npos) {
      out += bytes;
      return;
    }
    out += bytes.substr(0, csi);
    bytes.remove_prefix(csi);
    std::size_t end = CSI.size();
    while (end < bytes.size() && is_parameter(bytes[end])) ++end;
    const std::string_view parameters = bytes.substr(CSI.size(), end - CSI.size());
    if (end == bytes.size() || bytes[end] != 'm' || parameters.empty()) {
      // Not an SGR sequence, or a bare reset: passed on as it is.
      const std::size_t keep = end < bytes.size() ? end + 1 : end;
      out += bytes.substr(0, keep);
      bytes.remove_prefix(keep);
      continue;
    }
    // Marks where the sequence begins, so that one with only colours, such as ESC [ 31 m, can be
    // taken back whole. Closing it without parameters would make it a reset.
    const std::size_t start = out.size();
    out += CSI;
    if (append_kept(out, parameters)) {
      out += 'm';
    } else {
      out.resize(start);
    }
    bytes.remove_prefix(end + 1);
  }
}

void ColourlessSink::write(std::string_view bytes) {
  buffer_.clear();
  append_without_colours(buffer_, bytes);
  inner_.write(buffer_);
}

}  // namespace orvane::display

/*
 * Turns the text of a script into the list of steps that a session plays, with no state kept
 * between calls. parse_quic_script cuts the text into lines and handles close and message lines
 * itself; other lines are split at spaces, and add_token appends the bytes of each token to the
 * line's step. The first bad token ends the parse with its error, and no steps are returned.
 */
#include "quic_server/quic_script.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

namespace orvane::sim {

namespace {

// Shifts give the same byte order on any host: 258 becomes 00 00 01 02.
void append_u32(std::string& out, std::uint32_t n) {
  out += static_cast<char>(n >> 24);
  out += static_cast<char>(n >> 16);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n);
}

// from_chars stops at the first character it cannot use, so the end is checked too: 12x is refused
// although 12 was read. A number too large for T fails as well.
template <class T>
bool read_number(std::string_view text, T& value, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

Result<void> add_token(ScriptStep& step, std::string_view token) {
  const auto colon = token.find(':');
  const std::string_view name = token.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? "" : token.substr(colon + 1);
  if (token == "nofin") {
    step.fin = false;
  } else if (name == "text") {
    step.bytes.append(value);
  } else if (name == "frame") {
    append_u32(step.bytes, static_cast<std::uint32_t>(value.size()));
    step.bytes.append(value);
  } else if (name == "u32") {
    std::uint32_t n = 0;
    if (!read_number(value, n)) return Error::msg(fmt::format("bad number in {}", token));
    append_u32(step.bytes, n);
  } else if (name == "fill") {
    std::size_t n = 0;
    if (!read_number(value, n)) return Error::msg(fmt::format("bad number in {}", token));
    step.bytes.append(n, 'x');
  } else if (name == "hex") {
    if (value.size() % 2 != 0) return Error::msg(fmt::format("odd hex in {}", token));
    // Two digits make one byte, the higher first: 4f gives 79.
    for (std::size_t i = 0; i < value.size(); i += 2) {
      unsigned byte = 0;
      if (!read_number(value.substr(i, 2), byte, 16)) {
        return Error::msg(fmt::format("bad hex in {}", token));
      }
      step.bytes += static_cast<char>(byte);
    }
  } else {
    return Error::msg(fmt::format("unknown token {}", token));
  }
  return {};
}

}  // namespace

Result<std::vector<ScriptStep>> parse_quic_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed takes all the remaining text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line == "close") {
      steps.push_back({ScriptStep::Kind::close, {}, true});
      continue;
    }
    ScriptStep step;
    if (line.starts_with("message ")) {
      // The rest of the line, spaces and all, as one framed message.
      const std::string_view message = line.substr(8);
      append_u32(step.bytes, static_cast<std::uint32_t>(message.size()));
      step.bytes.append(message);
      steps.push_back(std::move(step));
      continue;
    }
    while (!line.empty()) {
      const auto space = line.find(' ');
      const std::string_view token = line.substr(0, space);
      line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
      // Two spaces in a row give an empty token.
      if (token.empty()) continue;
      if (auto added = add_token(step, token); !added) return added.error();
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace orvane::sim

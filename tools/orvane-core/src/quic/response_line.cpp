/*
 * Collects one line from stream bytes that arrive in pieces, holding it to a size limit, then
 * checks its encoding and looks for the accepting word. The caller repeats take() until it returns
 * true and only then moves the line out with line().
 */
#include "quic/response_line.hpp"

#include "quic/protocol.hpp"
#include "quic/utf8_check.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvane {

ResponseLine::ResponseLine() {
  buffer_.reserve(INITIAL_RESPONSE_CAPACITY);
}

Result<bool> ResponseLine::take(std::string_view& bytes) {
  if (complete_) return true;
  const auto feed = bytes.find('\n');
  // Without a line feed `feed` is npos, and substr then gives the whole view.
  const std::string_view body = bytes.substr(0, feed);
  // The limit is on what the buffer would hold: one byte over it fails even without a line feed.
  const std::size_t room = MAX_AUTH_RESPONSE - buffer_.size();
  if (body.size() > room) {
    bytes.remove_prefix(room + 1);
    return Error::msg("Response too large");
  }
  buffer_.append(body);
  if (feed == std::string_view::npos) {
    bytes.remove_prefix(bytes.size());
    return false;
  }
  bytes.remove_prefix(feed + 1);
  complete_ = true;
  return true;
}

Result<std::string> ResponseLine::line() && {
  // Checked on the whole line, since a character may be split between two pieces.
  if (auto error = utf8_error(buffer_)) return Error::msg(std::move(*error));
  return std::move(buffer_);
}

Error ResponseLine::stream_failed(std::string_view stream_error) {
  return Error::msg(fmt::format("read_line failed: {}", stream_error));
}

bool auth_accepted(std::string_view line) {
  return line.find("\"ok\"") != std::string_view::npos;
}

}  // namespace orvane

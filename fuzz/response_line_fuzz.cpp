// The authentication response as the handshake reads it: the bytes received so far are offered to
// the reader, what it took is dropped, until the line is complete or refused. Whole, split in two
// (see cut_positions.hpp), or byte by byte, the outcome is the same and is what the first line
// feed says: the line before it (or the UTF-8 error), a refusal once the line holds more than
// MAX_AUTH_RESPONSE bytes, or a wait for more; bytes after the line feed are left unread.
#include "cut_positions.hpp"
#include "fuzz_check.hpp"
#include "quic/protocol.hpp"
#include "quic/response_line.hpp"
#include "quic/utf8_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Outcome {
  enum class Kind { waiting, line, invalid_utf8, too_large };
  Kind kind = Kind::waiting;
  std::string line;
  std::size_t left = 0;  // bytes after the line feed, not taken

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

using fuzz::check;

// The bytes arriving in pieces that end at `cuts` (ascending, within the wire).
Outcome read_response(std::string_view wire, std::span<const std::size_t> cuts) {
  orvane::ResponseLine reader;
  std::string received;
  std::size_t start = 0;
  auto offer = [&](std::size_t end) -> std::optional<Outcome> {
    received.append(wire.substr(start, end - start));
    start = end;
    std::string_view bytes = received;
    auto taken = reader.take(bytes);
    received.erase(0, received.size() - bytes.size());
    if (!taken) {
      check(taken.error().message() == "Response too large");
      return Outcome{Outcome::Kind::too_large, "", 0};
    }
    if (!*taken) {
      check(received.empty());
      return std::nullopt;
    }
    const std::size_t left = received.size() + (wire.size() - start);
    auto line = std::move(reader).line();
    if (!line) {
      check(line.error().message() == "invalid UTF-8 sequence");
      return Outcome{Outcome::Kind::invalid_utf8, "", left};
    }
    return Outcome{Outcome::Kind::line, std::move(*line), left};
  };
  for (const std::size_t cut : cuts) {
    if (auto done = offer(cut)) return *done;
  }
  if (auto done = offer(wire.size())) return *done;
  return {};
}

Outcome expected(std::string_view wire) {
  const std::size_t feed = wire.find('\n');
  const std::string_view line = wire.substr(0, feed);
  if (line.size() > orvane::MAX_AUTH_RESPONSE) return {Outcome::Kind::too_large, "", 0};
  if (feed == std::string_view::npos) return {};
  const std::size_t left = wire.size() - feed - 1;
  if (orvane::utf8_error(line)) {
    return {Outcome::Kind::invalid_utf8, "", left};
  }
  return {Outcome::Kind::line, std::string(line), left};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view wire(reinterpret_cast<const char*>(data), size);
  const Outcome want = expected(wire);
  check(read_response(wire, {}) == want);
  std::vector<std::size_t> every_byte;
  for (const std::size_t cut :
       fuzz::cut_positions(size, {wire.find('\n'), orvane::MAX_AUTH_RESPONSE})) {
    const std::size_t cuts[] = {cut};
    check(read_response(wire, cuts) == want);
  }
  for (std::size_t cut = 1; cut < size; ++cut) every_byte.push_back(cut);
  check(read_response(wire, every_byte) == want);
  return 0;
}

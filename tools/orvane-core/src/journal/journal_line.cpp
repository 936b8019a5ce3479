#include "journal/journal_line.hpp"

#include "model/rfc3339.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

namespace orvane {
namespace {

namespace od = simdjson::ondemand;

constexpr std::array<std::string_view, 3> FEEDS = {JOURNAL_FEED_WEBSOCKET, JOURNAL_FEED_QUIC,
                                                   JOURNAL_FEED_RABBITMQ};

Error field_error(std::string_view field, simdjson::error_code code) {
  return Error::msg(fmt::format("field `{}`: {}", field, simdjson::error_message(code)));
}

// Appends `value` as `width` decimal digits, zero-padded.
void append_digits(std::string& out, std::int64_t value, int width) {
  char digits[20];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// "2026-02-27T14:22:44.125000Z", written in place: the journal stamps every alert of a burst.
void append_journal_time(std::string& out, UtcTime time) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(time);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const std::int64_t of_day = (micros - day).count();
  append_digits(out, static_cast<int>(date.year()), 4);
  out += '-';
  append_digits(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  append_digits(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  append_digits(out, of_day / 3'600'000'000, 2);
  out += ':';
  append_digits(out, of_day / 60'000'000 % 60, 2);
  out += ':';
  append_digits(out, of_day / 1'000'000 % 60, 2);
  out += '.';
  append_digits(out, of_day % 1'000'000, 6);
  out += 'Z';
}

constexpr std::string_view RECEIVED_KEY = R"({"received":")";
constexpr std::string_view FEED_KEY = R"(","feed":")";
constexpr std::string_view MESSAGE_KEY = R"(","message":)";

bool known_feed(std::string_view feed) {
  bool known = false;
  for (const std::string_view name : FEEDS) known = known || name == feed;
  return known;
}

// The record of a line as append_journal_line writes it, every line of a journal this program
// wrote: the three fields in that order and nothing else, so the message is what lies between
// its key and the closing brace, and no second parse has to find it. None for any other line,
// or one with something wrong: record_anywhere reads those and names what is wrong.
std::optional<JournalRecord> record_as_written(std::string_view line,
                                               simdjson::dom::element whole) {
  simdjson::dom::object object;
  std::string_view received;
  std::string_view feed;
  if (whole.get_object().get(object) || object.size() != 3 ||
      object.at_key("received").get_string().get(received) ||
      object.at_key("feed").get_string().get(feed) || !object.at_key("message").is_object()) {
    return std::nullopt;
  }
  std::size_t at = 0;
  for (const std::string_view part : {RECEIVED_KEY, received, FEED_KEY, feed, MESSAGE_KEY}) {
    if (line.substr(at, part.size()) != part) return std::nullopt;
    at += part.size();
  }
  if (line.size() < at + 2 || line[at] != '{' || line.back() != '}' || !known_feed(feed)) {
    return std::nullopt;
  }
  auto time = parse_rfc3339(received);
  if (!time) return std::nullopt;
  return JournalRecord{*time, std::string(feed),
                       std::string(line.substr(at, line.size() - 1 - at))};
}

// The record of any line that is one JSON value, its fields wherever they stand; errors name the
// first field missing or wrong.
Result<JournalRecord> record_anywhere(const simdjson::padded_string& padded) {
  static thread_local od::parser parser;
  od::document document;
  od::object object;
  if (auto error = parser.iterate(padded).get(document);
      error || document.get_object().get(object)) {
    return Error::msg("not a journal record");
  }
  JournalRecord record;
  std::string_view received;
  if (auto error = object["received"].get_string().get(received)) {
    return field_error("received", error);
  }
  auto time = parse_rfc3339(received);
  if (!time) return std::move(time).error().context("field `received`");
  record.received = *time;
  std::string_view feed;
  if (auto error = object["feed"].get_string().get(feed)) return field_error("feed", error);
  if (!known_feed(feed)) return Error::msg(fmt::format("field `feed`: unknown feed `{}`", feed));
  record.feed = feed;
  std::string_view raw;
  od::object message;
  auto error = object["message"].get_object().get(message);
  if (!error) error = message.raw_json().get(raw);
  if (error) return field_error("message", error);
  record.message = raw;
  return record;
}

}  // namespace

void append_journal_line(std::string& out, UtcTime received, std::string_view feed,
                         std::string_view message) {
  out += R"({"received":")";
  append_journal_time(out, received);
  out += R"(","feed":")";
  out += feed;
  out += R"(","message":)";
  // JSON strings cannot hold a raw line break, so a message without one is already one line and
  // is kept exactly as it came; only one spread over lines is minified.
  // (Two memchr scans: find_first_of would call memchr once per byte of the message.)
  if (std::memchr(message.data(), '\n', message.size()) == nullptr &&
      std::memchr(message.data(), '\r', message.size()) == nullptr) {
    out += message;
    out += "}\n";
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + message.size() + simdjson::SIMDJSON_PADDING);
  std::size_t length = 0;
  if (simdjson::minify(message.data(), message.size(), out.data() + at, length) !=
      simdjson::SUCCESS) {
    // Only a string left open stops the minifier; the message is kept as it came, on one line.
    out.resize(at);
    for (const char c : message) out += (c == '\n' || c == '\r') ? ' ' : c;
  } else {
    out.resize(at + length);
  }
  out += "}\n";
}

Result<JournalRecord> parse_journal_line(std::string_view line) {
  static thread_local simdjson::dom::parser parser;
  const simdjson::padded_string padded(line);
  // The whole line must be one JSON value, the message included: the decoders (On-Demand) skip
  // what they are not asked for without checking it.
  simdjson::dom::element whole;
  if (auto error = parser.parse(padded).get(whole)) {
    return Error::msg(fmt::format("not a journal record: {}", simdjson::error_message(error)));
  }
  if (auto record = record_as_written(line, whole)) return std::move(*record);
  return record_anywhere(padded);
}

}  // namespace orvane

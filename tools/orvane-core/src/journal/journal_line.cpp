#include "journal/journal_line.hpp"

#include "model/rfc3339.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace orvane {
namespace {

namespace od = simdjson::ondemand;

constexpr std::array<std::string_view, 3> FEEDS = {JOURNAL_FEED_WEBSOCKET, JOURNAL_FEED_QUIC,
                                                   JOURNAL_FEED_RABBITMQ};

Error field_error(std::string_view field, simdjson::error_code code) {
  return Error::msg(fmt::format("field `{}`: {}", field, simdjson::error_message(code)));
}

}  // namespace

std::string journal_time_text(UtcTime time) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(time);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> clock{micros - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count());
}

void append_journal_line(std::string& out, UtcTime received, std::string_view feed,
                         std::string_view message) {
  fmt::format_to(std::back_inserter(out), R"({{"received":"{}","feed":"{}","message":)",
                 journal_time_text(received), feed);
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
  static thread_local od::parser parser;
  const simdjson::padded_string padded(line);
  // The whole line must be one JSON value, the message included: On-Demand skips what it is
  // not asked for without checking it.
  {
    static thread_local simdjson::dom::parser validator;
    simdjson::dom::element whole;
    if (auto error = validator.parse(padded).get(whole)) {
      return Error::msg(fmt::format("not a journal record: {}", simdjson::error_message(error)));
    }
  }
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
  bool known = false;
  for (const std::string_view name : FEEDS) known = known || name == feed;
  if (!known) return Error::msg(fmt::format("field `feed`: unknown feed `{}`", feed));
  record.feed = feed;
  std::string_view raw;
  od::object message;
  auto error = object["message"].get_object().get(message);
  if (!error) error = message.raw_json().get(raw);
  if (error) return field_error("message", error);
  record.message = raw;
  return record;
}

}  // namespace orvane

#pragma once

// One line of the journal: when a message was received, from which feed, and the message as it
// came from the wire, minified onto the line:
//   {"received":"2026-02-27T14:22:44.125000Z","feed":"websocket","message":{...}}
// Pure: no file, no clock.

#include "model/time.hpp"
#include "util/error.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The feed names a journal line carries.
inline constexpr std::string_view JOURNAL_FEED_WEBSOCKET = "websocket";
inline constexpr std::string_view JOURNAL_FEED_QUIC = "quic";
inline constexpr std::string_view JOURNAL_FEED_RABBITMQ = "rabbitmq";

// Appends the line for `message` with its line feed. The message must be one JSON value, as every
// message that decoded is; it is minified (whitespace between tokens dropped), not checked again.
void append_journal_line(std::string& out, UtcTime received, std::string_view feed,
                         std::string_view message);

struct JournalRecord {
  UtcTime received;
  std::string feed;     // one of the names above
  std::string message;  // the message's JSON, as the line holds it

  // Whether the message is an evaluated-alert body (the RabbitMQ feed's) rather than a server
  // message (the WebSocket and QUIC feeds'): the decoding that whoever reads it back must use.
  bool holds_evaluated_alert() const { return feed == JOURNAL_FEED_RABBITMQ; }
};

// Reads one line (without its line feed). Errors name what is wrong: not JSON, a missing or
// mistyped field, an unknown feed.
Result<JournalRecord> parse_journal_line(std::string_view line);

}  // namespace orvane

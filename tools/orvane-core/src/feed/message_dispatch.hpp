#pragma once

#include "feed/event_batch.hpp"
#include "model/decode.hpp"

#include <string_view>

namespace orvane {

// What a feed logs about the messages it hands on: fmt format strings, each feed with its own
// words.
struct MessageLogTexts {
  std::string_view parse_failed;  // WARN, with the error and the message's text
  std::string_view news;          // DEBUG, with the NewsContext's symbol
  std::string_view status;        // DEBUG, with the status's connected flag
};

// Decodes one server message and hands what it carries to `events`: an alert, a NewsContext, or
// a status as Connected or Disconnected. A message that does not decode is logged and dropped.
// Alerts and news are recorded in the batch's journal, if it has one.
// Returns true for an application-level ping, which each feed answers its own way.
bool dispatch_server_message(std::string_view text, MessageDecoder& decoder, EventBatch& events,
                             const MessageLogTexts& texts);

}  // namespace orvane

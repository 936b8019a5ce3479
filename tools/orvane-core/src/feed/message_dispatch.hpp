#pragma once

#include "feed/event_batch.hpp"
#include "model/decode.hpp"

#include <string_view>
#include <utility>
#include <variant>

namespace orvane {

// What a feed logs about the messages it hands on, each line in the feed's own words at the
// place it is logged (so fmt checks each text when it is compiled): `parse_failed(error, text)`
// at WARN for a message that does not decode, `news(symbol)` and `status(connected)` at DEBUG.
template <class Log>
concept MessageLog = requires(const Log& log, std::string_view text, bool connected) {
  log.parse_failed(text, text);
  log.news(text);
  log.status(connected);
};

// Decodes one server message and hands what it carries to `events`: an alert, a NewsContext, or
// a status as Connected or Disconnected. A message that does not decode is logged and dropped.
// Alerts and news are recorded in the batch's journal, if it has one.
// Returns true for an application-level ping, which each feed answers its own way.
template <MessageLog Log>
bool dispatch_server_message(std::string_view text, MessageDecoder& decoder, EventBatch& events,
                             const Log& log) {
  FeedMessage& decoded = events.decode_target();
  if (auto decoded_ok = decoder.decode_server_message(text, decoded); !decoded_ok) {
    log.parse_failed(error_text(decoded_ok.error()), text);
    return false;
  }
  if (std::holds_alternative<RowHandle>(decoded)) {
    events.record(text);
    events.add_target_row();
  } else if (auto* news = std::get_if<NewsContext>(&decoded)) {
    log.news(news->symbol);
    events.record(text);
    events.add(std::move(*news));
  } else if (auto* status = std::get_if<StatusMessage>(&decoded)) {
    log.status(status->connected);
    if (status->connected) {
      events.add(ConnectedEvent{});
    } else {
      events.add(DisconnectedEvent{});
    }
  } else {
    return true;
  }
  return false;
}

}  // namespace orvane

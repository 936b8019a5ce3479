/*
 * Decodes a message in place into the batch's reusable target, then queues an event according to
 * the alternative it finds there. Alerts leave by handle, news is moved out, and a status becomes
 * one of two events. Whatever is left counts as a ping and returns true.
 */
#include "feed/message_dispatch.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <variant>

namespace orvane {

bool dispatch_server_message(std::string_view text, MessageDecoder& decoder, EventBatch& events,
                             const MessageLogTexts& texts) {
  FeedMessage& decoded = events.decode_target();
  if (auto status = decoder.decode_server_message(text, decoded); !status) {
    spdlog::warn(fmt::runtime(texts.parse_failed), error_text(status.error()), text);
    return false;
  }
  if (std::holds_alternative<RowHandle>(decoded)) {
    // Recorded before the add, which may fill the batch and flush it, journal first.
    events.record(text);
    events.add_target_row();
  } else if (auto* news = std::get_if<NewsContext>(&decoded)) {
    spdlog::debug(fmt::runtime(texts.news), news->symbol);
    events.record(text);
    events.add(std::move(*news));
  } else if (auto* status = std::get_if<StatusMessage>(&decoded)) {
    spdlog::debug(fmt::runtime(texts.status), status->connected);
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

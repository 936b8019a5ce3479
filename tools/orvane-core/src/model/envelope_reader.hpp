#pragma once

// The adjacently tagged envelope of server messages: {"type": ..., "data": ...} in either order,
// or the generic form [type, data].

#include "model/json_reader.hpp"
#include "model/server_message.hpp"

#include <optional>
#include <string_view>

namespace orvane::json {

// The variants of ServerMessage, in its order.
enum class MessageKind : std::uint8_t { alert, news_context, status, ping };

struct Envelope {
  MessageKind kind = MessageKind::ping;
  // The raw JSON text of an object or array under "data" when it came before "type": it is
  // decoded once the kind is known. (A scalar there is settled by read_envelope itself.)
  std::optional<std::string_view> deferred_data;
};

// Reads the envelope into `out`; leaves `envelope.deferred_data` for the caller to decode with
// read_content when "data" came first.
// `Message` is ServerMessage or FeedMessage (instantiated for both).
template <class Message>
Result<void> read_envelope(od::value& root, Message& out, Envelope& envelope);

// Decodes the content of a message of the given kind.
template <class Message>
Result<void> read_content(od::value& content, MessageKind kind, Message& out);

}  // namespace orvane::json

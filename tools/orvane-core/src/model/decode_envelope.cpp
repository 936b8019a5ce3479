/*
 * Reads the outer message, a kind under "type" and its content under "data", given as an object or
 * as a two-element array. When the kind comes first, the content is decoded on the spot into the
 * caller's message. When the content comes first, an object or array is left as JSON text in the
 * envelope, and the caller has to finish by passing it to read_content with the envelope's kind.
 * The same templates serve plain messages and feed messages, which differ in how they hold an
 * alert row.
 */
#include "model/envelope_reader.hpp"

#include "model/record_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <memory>

namespace orvane::json {
namespace {

// The position is the numeric value of the MessageKind, since read_tag casts the index: "Status"
// at index 2 becomes the kind with value 2. Both orders must change together.
constexpr std::array<std::string_view, 4> KIND_NAMES = {"Alert", "NewsContext", "Status", "Ping"};
constexpr std::string_view TAG = "type";
constexpr std::string_view CONTENT = "data";
constexpr std::string_view EXPECTING = "adjacently tagged enum ServerMessage";

Result<void> read_tag(od::value& value, MessageKind& out) {
  std::string_view name;
  if (auto code = value.get_string().get(name)) {
    if (code == simdjson::INCORRECT_TYPE) return invalid_type(value, "variant identifier");
    return json_error(code);
  }
  for (std::size_t i = 0; i < KIND_NAMES.size(); ++i) {
    if (KIND_NAMES[i] == name) {
      out = static_cast<MessageKind>(i);
      return {};
    }
  }
  return unknown_variant(name, KIND_NAMES.data(), KIND_NAMES.size());
}

// Names the expected content for error texts. Ping leaves the switch so that the function returns
// on every path.
std::string_view content_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::alert:
      return "struct AlertRow";
    case MessageKind::news_context:
      return "struct NewsContext";
    case MessageKind::status:
      return "struct variant ServerMessage::Status";
    case MessageKind::ping:
      break;
  }
  return "unit variant ServerMessage::Ping";
}

AlertRow& alert_row_in(ServerMessage& message) {
  auto* row = std::get_if<AlertRow>(&message);
  return row != nullptr ? *row : message.emplace<AlertRow>();
}

// Covers three states: another kind of message is replaced by an empty handle, an empty handle
// gets a new row, and a handle with a row is used as it is. In the last case the old values are
// still there for the reader to overwrite.
AlertRow& alert_row_in(FeedMessage& message) {
  auto* handle = std::get_if<RowHandle>(&message);
  if (handle == nullptr) handle = &message.emplace<RowHandle>();
  if (!*handle) *handle = std::make_unique<AlertRow>();
  return **handle;
}

// "data" before "type": an object or array is kept as JSON text and decoded later; a scalar can
// only be the null of a Ping, so it is remembered as null or by its description.
struct EarlyContent {
  bool present = false;
  // A view into the parsed JSON, not a copy, so it is good only as long as that buffer is.
  std::optional<std::string_view> text;
  bool null = false;
  std::string scalar;  // the description of a scalar other than null, for the error text
};

// Each branch consumes the value it was given, so the walk over the outer object can go on to the
// keys after it, the tag among them.
Result<void> keep_early(od::value& value, EarlyContent& out) {
  out.present = true;
  od::json_type type{};
  if (auto code = value.type().get(type)) return json_error(code);
  if (type == od::json_type::object) {
    od::object object;
    if (auto code = value.get_object().get(object)) return json_error(code);
    std::string_view text;
    if (auto code = object.raw_json().get(text)) return json_error(code);
    out.text = text;
    return {};
  }
  if (type == od::json_type::array) {
    od::array array;
    if (auto code = value.get_array().get(array)) return json_error(code);
    std::string_view text;
    if (auto code = array.raw_json().get(text)) return json_error(code);
    out.text = text;
    return {};
  }
  ORVANE_TRY(is_null(value, out.null));
  if (!out.null) {
    // The description has to be taken before skip moves past the value.
    out.scalar = describe(value);
    return skip(value);
  }
  return {};
}

// Runs once the kind is known. With kept text the message is left untouched, and only the envelope
// says that content is still to be decoded.
template <class Message>
Result<void> settle_early(const EarlyContent& early, Message& out, Envelope& envelope) {
  if (early.text) {
    envelope.deferred_data = early.text;
    return {};
  }
  if (early.null && envelope.kind == MessageKind::ping) {
    out = PingMessage{};
    return {};
  }
  // A null before the tag "Alert" ends here as "invalid type: null, expected struct AlertRow".
  return Error::msg(fmt::format("invalid type: {}, expected {}", early.null ? "null" : early.scalar,
                                content_name(envelope.kind)));
}

template <class Message>
Result<void> read_object_form(od::object& object, Message& out, Envelope& envelope) {
  bool have_tag = false;
  bool have_content = false;
  EarlyContent early;
  ORVANE_TRY(for_each_field(object, [&](std::string_view key, od::value& value) -> Result<void> {
    if (key == TAG) {
      if (have_tag) return duplicate_field(TAG);
      have_tag = true;
      return read_tag(value, envelope.kind);
    }
    if (key == CONTENT) {
      if (have_content) return duplicate_field(CONTENT);
      have_content = true;
      // This test relies on the tag having been read without error, since a failed read_tag ends
      // the walk.
      if (have_tag) return read_content(value, envelope.kind, out);
      return keep_early(value, early);
    }
    return skip(value);
  }));
  // The tag is checked first, so a message lacking both keys is reported as lacking "type".
  if (!have_tag) return missing_field(TAG);
  // A Ping may leave out its content; every other kind needs it.
  if (!have_content) {
    if (envelope.kind != MessageKind::ping) return missing_field(CONTENT);
    out = PingMessage{};
    return {};
  }
  if (early.present) return settle_early(early, out, envelope);
  return {};
}

// The tag is always element 0, so the kind is known when the content arrives and nothing is
// deferred. A third element fails with length 3. A lone ["Ping"] fails with length 1, although the
// object form accepts a Ping without content.
template <class Message>
Result<void> read_array_form(od::array& array, Message& out, Envelope& envelope) {
  std::size_t count = 0;
  ORVANE_TRY(
      for_each_element(array, count, [&](std::size_t index, od::value& value) -> Result<void> {
        if (index == 0) return read_tag(value, envelope.kind);
        if (index == 1) return read_content(value, envelope.kind, out);
        return invalid_length(index + 1, EXPECTING);
      }));
  if (count < 2) return invalid_length(count, EXPECTING);
  return {};
}

}  // namespace

// Anything other than an object or an array is rejected here, before the message or the envelope
// is touched.
template <class Message>
Result<void> read_envelope(od::value& root, Message& out, Envelope& envelope) {
  od::json_type type{};
  if (auto code = root.type().get(type)) return json_error(code);
  if (type == od::json_type::object) {
    od::object object;
    if (auto code = root.get_object().get(object)) return json_error(code);
    return read_object_form(object, out, envelope);
  }
  if (type == od::json_type::array) {
    od::array array;
    if (auto code = root.get_array().get(array)) return json_error(code);
    return read_array_form(array, out, envelope);
  }
  return invalid_type(root, EXPECTING);
}

// Used both during the envelope walk and for deferred content, so the value may be a field, an
// array element or the root of its own document. Except for alerts, the message's previous content
// is replaced.
template <class Message>
Result<void> read_content(od::value& content, MessageKind kind, Message& out) {
  switch (kind) {
    case MessageKind::alert:
      // A row the message already holds is decoded over, keeping its strings' storage.
      return read_alert_row(content, alert_row_in(out));
    case MessageKind::news_context:
      return read_news_context(content, out.template emplace<NewsContext>());
    case MessageKind::status:
      return read_status(content, out.template emplace<StatusMessage>());
    case MessageKind::ping: {
      // The type first: a deferred "data" is the root of a document of its own, and asking a root
      // value whether it is null breaks On-Demand's assumptions (a null there is settled early).
      od::json_type type{};
      if (auto code = content.type().get(type)) return json_error(code);
      if (type != od::json_type::null) return invalid_type(content, content_name(kind));
      bool null = false;
      ORVANE_TRY(is_null(content, null));
      out = PingMessage{};
      return {};
    }
  }
  return {};
}

// The template bodies are visible only in this source, so other sources can link just the message
// types instantiated here. A new message type needs its own pair of lines and an alert_row_in
// overload.
template Result<void> read_envelope(od::value&, ServerMessage&, Envelope&);
template Result<void> read_envelope(od::value&, FeedMessage&, Envelope&);
template Result<void> read_content(od::value&, MessageKind, ServerMessage&);
template Result<void> read_content(od::value&, MessageKind, FeedMessage&);

}  // namespace orvane::json

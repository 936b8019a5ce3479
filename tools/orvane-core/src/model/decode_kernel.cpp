// The decoding of one message, compiled once per simdjson kernel (see decode_kernel.hpp). Each
// copy is built with its kernel's instruction set and names itself after it.

#include "model/decode_kernel.hpp"
#include "model/envelope_reader.hpp"
#include "model/record_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#ifndef ORVANE_DECODE_KERNEL
#define ORVANE_DECODE_KERNEL builtin
#else
static_assert(std::string_view(SIMDJSON_STRINGIFY(ORVANE_DECODE_KERNEL)) ==
                  SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION),
              "the compiler flags do not select this kernel");
#endif
#define ORVANE_DECODE_ENTRY_NAME(kernel) orvane_decode_kernel_##kernel
#define ORVANE_DECODE_ENTRY(kernel) ORVANE_DECODE_ENTRY_NAME(kernel)

namespace orvane {

namespace od = simdjson::ondemand;

// One On-Demand parser, reused for every message, and one padded copy of the current text: simdjson
// reads up to SIMDJSON_PADDING bytes past the end, which a borrowed string_view cannot promise.
struct DecodeParser {
  od::parser parser;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;  // text bytes the buffer holds before its padding
  std::string_view text;     // the current message inside `buffer`

  simdjson::padded_string_view pad(std::string_view input) {
    if (!buffer || input.size() > capacity) {
      capacity = std::max({input.size(), capacity * 2, std::size_t{4096}});
      buffer = std::make_unique_for_overwrite<char[]>(capacity + simdjson::SIMDJSON_PADDING);
    }
    if (!input.empty()) std::memcpy(buffer.get(), input.data(), input.size());
    std::memset(buffer.get() + input.size(), 0, simdjson::SIMDJSON_PADDING);
    text = std::string_view(buffer.get(), input.size());
    return simdjson::padded_string_view(buffer.get(), input.size(),
                                        capacity + simdjson::SIMDJSON_PADDING);
  }

  // A part of the current text (a deferred "data" value), with the rest of the buffer as padding.
  simdjson::padded_string_view sub_view(std::string_view part) const {
    const auto offset = static_cast<std::size_t>(part.data() - buffer.get());
    return simdjson::padded_string_view(part.data(), part.size(),
                                        capacity + simdjson::SIMDJSON_PADDING - offset);
  }

  // The error with the byte offset where the document's iteration stopped.
  Error located(const Error& error, od::document& doc) const {
    std::size_t offset = text.size();
    const char* at = nullptr;
    if (!doc.current_location().get(at) && at >= text.data() && at <= text.data() + text.size()) {
      offset = static_cast<std::size_t>(at - text.data());
    }
    return Error::msg(fmt::format("{} at byte {}", error.message(), offset));
  }
};

namespace {

// The root value; a scalar document is a wrong type for every message.
Result<void> root_value(od::document& doc, od::value& root, std::string_view expecting) {
  od::json_type type{};
  if (auto code = doc.type().get(type)) return json::json_error(code);
  if (type != od::json_type::object && type != od::json_type::array) {
    std::string_view token;
    if (auto code = doc.raw_json_token().get(token)) return json::json_error(code);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\t' ||
                              token.back() == '\r')) {
      token.remove_suffix(1);
    }
    return Error::msg(fmt::format("invalid type: `{}`, expected {}", token, expecting));
  }
  if (auto code = doc.get_value().get(root)) return json::json_error(code);
  return {};
}

// Nothing but white space may follow the value.
Result<void> at_end(od::document& doc) {
  const char* at = nullptr;
  if (doc.current_location().get(at) == simdjson::OUT_OF_BOUNDS) return {};
  return Error::msg("trailing characters");
}

template <class Message>
Result<void> decode_server_message(DecodeParser& s, std::string_view text, Message& message) {
  od::document doc;
  if (auto code = s.parser.iterate(s.pad(text)).get(doc)) return json::json_error(code);

  json::Envelope envelope;
  od::value root;
  Result<void> status = root_value(doc, root, "adjacently tagged enum ServerMessage");
  if (status) status = json::read_envelope(root, message, envelope);
  if (status) status = at_end(doc);
  if (!status) return s.located(status.error(), doc);

  if (envelope.deferred_data) {
    // A second pass over just the "data" text; the first document is finished with. Its pointers
    // lie in the same buffer, so error offsets still count from the start of the message.
    od::document content_doc;
    if (auto code = s.parser.iterate(s.sub_view(*envelope.deferred_data)).get(content_doc)) {
      return json::json_error(code);
    }
    od::value content;
    status = root_value(content_doc, content, "the content of the message");
    if (status) status = json::read_content(content, envelope.kind, message);
    if (!status) return s.located(status.error(), content_doc);
  }
  return {};
}

Result<void> decode_evaluated_alert_over(DecodeParser& s, std::string_view body,
                                         EvaluatedAlert& alert) {
  od::document doc;
  if (auto code = s.parser.iterate(s.pad(body)).get(doc)) return json::json_error(code);

  od::value root;
  Result<void> status = root_value(doc, root, "struct EvaluatedAlert");
  if (status) status = json::read_evaluated_alert(root, alert);
  if (status) status = at_end(doc);
  if (!status) return s.located(status.error(), doc);
  return {};
}

Result<EvaluatedAlert> decode_evaluated_alert(DecodeParser& s, std::string_view body) {
  EvaluatedAlert alert;
  if (auto status = decode_evaluated_alert_over(s, body, alert); !status) return status.error();
  return alert;
}

DecodeParser* create() {
  return new DecodeParser();
}

void destroy(DecodeParser* parser) {
  delete parser;
}

}  // namespace
}  // namespace orvane

extern "C" const orvane::DecodeKernel* ORVANE_DECODE_ENTRY(ORVANE_DECODE_KERNEL)() {
  static constexpr orvane::DecodeKernel kernel{SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION),
                                               orvane::create,
                                               orvane::destroy,
                                               orvane::decode_server_message<orvane::ServerMessage>,
                                               orvane::decode_server_message<orvane::FeedMessage>,
                                               orvane::decode_evaluated_alert,
                                               orvane::decode_evaluated_alert_over};
  return &kernel;
}

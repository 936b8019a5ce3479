// Any bytes into decode_server_message: a message or an error, never a crash or a leak. A decoded
// message must survive a second decode unchanged (the decoder keeps no state between messages),
// and decoding over the row of the input before (as the feeds do) must give the same message or
// the same error as a fresh decode. An alert, and a row marked with a news message's headline and
// keywords, draw no control byte but the table's own.
#include "drawn_row_check.hpp"
#include "model/decode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

// A feed's message as the value a fresh decode gives, to compare the two.
orvane::ServerMessage value_of(const orvane::FeedMessage& message) {
  return std::visit(
      [](const auto& item) -> orvane::ServerMessage {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, orvane::RowHandle>) {
          return *item;
        } else {
          return item;
        }
      },
      message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orvane::MessageDecoder decoder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = decoder.decode_server_message(text);
  auto second = decoder.decode_server_message(text);
  if (bool(first) != bool(second)) std::abort();
  if (first && *first != *second) std::abort();

  static orvane::FeedMessage reused;
  auto over = decoder.decode_server_message(text, reused);
  if (bool(over) != bool(first)) std::abort();
  if (first && value_of(reused) != *first) std::abort();
  if (!first && over.error().message() != first.error().message()) std::abort();

  if (!first) return 0;
  if (const auto* row = std::get_if<orvane::AlertRow>(&*first)) {
    fuzz::check_drawn_row(*row);
  } else if (const auto* news = std::get_if<orvane::NewsContext>(&*first)) {
    orvane::AlertRow marked;
    marked.symbol = news->symbol;
    marked.has_breaking_news = true;
    if (!news->articles.empty()) marked.news_headline = news->articles.front().headline;
    marked.breaking_news_keywords = news->keywords;
    fuzz::check_drawn_row(marked);
  }
  return 0;
}

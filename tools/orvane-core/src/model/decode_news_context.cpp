/*
 * Decodes news context and status messages by handing each record's field table to read_record. A
 * news context nests a list of articles, which read_articles walks, decoding each element as a
 * record of its own.
 */
#include "model/record_reader.hpp"

namespace orvane::json {
using presence_letters::R, presence_letters::O;

template <>
struct RecordSpec<NewsContextArticle> {
  // The array form carries no keys, so table order is all that ties an element to its member.
  static constexpr FieldTable FIELDS{std::array{
      field<&NewsContextArticle::provider>("provider", R),
      field<&NewsContextArticle::article_id>("article_id", R),
      field<&NewsContextArticle::headline>("headline", R),
      field<&NewsContextArticle::article_time>("article_time", R),
      field<&NewsContextArticle::matched_keywords>("matched_keywords", R),
  }};
  static constexpr std::string_view NAME = "struct NewsContextArticle";
  // The number is written by hand and has to follow the size of FIELDS.
  static constexpr std::string_view EXPECTING = "struct NewsContextArticle with 5 elements";
  static constexpr bool ACCEPTS_ARRAY = true;
};

namespace {

// Appends without clearing, so `out` must be empty on entry or earlier articles stay in front of
// the new ones.
Result<void> read_articles(od::value& value, std::vector<NewsContextArticle>& out) {
  od::array array;
  if (auto code = value.get_array().get(array)) {
    // Only a wrong type gets the message naming what was expected; other codes are reported as
    // JSON errors.
    if (code == simdjson::INCORRECT_TYPE) return invalid_type(value, "a sequence");
    return json_error(code);
  }
  std::size_t count = 0;
  return for_each_element(array, count, [&](std::size_t, od::value& element) {
    // The element is added before it is decoded, so a failed article stays as a partly filled last
    // entry.
    return read_record(element, out.emplace_back());
  });
}

}  // namespace

template <>
struct RecordSpec<NewsContext> {
  static constexpr FieldTable FIELDS{std::array{
      field<&NewsContext::symbol>("symbol", R),
      field<&NewsContext::timestamp>("timestamp", R),
      field<&NewsContext::has_breaking_news>("has_breaking_news", R),
      field<&NewsContext::articles, read_articles>("articles", R),
      field<&NewsContext::lookback_minutes>("lookback_minutes", R),
      field<&NewsContext::keywords>("keywords", R),
      field<&NewsContext::news_sentiment>("news_sentiment", O),
  }};
  static constexpr std::string_view NAME = "struct NewsContext";
  static constexpr std::string_view EXPECTING = "struct NewsContext with 7 elements";
  static constexpr bool ACCEPTS_ARRAY = true;
};

template <>
struct RecordSpec<StatusMessage> {
  // As the sole field is required, an empty object leaves bit 0 missing and first_missing returns
  // "connected".
  static constexpr FieldTable FIELDS{std::array{field<&StatusMessage::connected>("connected", R)}};
  static constexpr std::string_view NAME = "struct variant ServerMessage::Status";
  static constexpr std::string_view EXPECTING =
      "struct variant ServerMessage::Status with 1 element";
  static constexpr bool ACCEPTS_ARRAY = true;
};

Result<void> read_news_context(od::value& value, NewsContext& out) {
  return read_record(value, out);
}
Result<void> read_status(od::value& value, StatusMessage& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

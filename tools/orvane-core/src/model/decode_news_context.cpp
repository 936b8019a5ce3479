#include "model/record_reader.hpp"

namespace orvane::json {
namespace {
constexpr Presence R = Presence::required;
constexpr Presence O = Presence::optional;
}  // namespace

template <>
struct RecordSpec<NewsContextArticle> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"provider", R},
      FieldSpec{"article_id", R},
      FieldSpec{"headline", R},
      FieldSpec{"article_time", R},
      FieldSpec{"matched_keywords", R},
  }};
  static constexpr std::string_view NAME = "struct NewsContextArticle";
  static constexpr std::string_view EXPECTING = "struct NewsContextArticle with 5 elements";
  static constexpr bool ACCEPTS_ARRAY = true;

  static Status read_field(NewsContextArticle& a, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("provider"):
        return read(v, a.provider);
      case FIELDS.index("article_id"):
        return read(v, a.article_id);
      case FIELDS.index("headline"):
        return read(v, a.headline);
      case FIELDS.index("article_time"):
        return read(v, a.article_time);
      case FIELDS.index("matched_keywords"):
        return read(v, a.matched_keywords);
    }
    return {};
  }
};

namespace {

Status read_articles(od::value& value, std::vector<NewsContextArticle>& out) {
  od::array array;
  if (auto code = value.get_array().get(array)) {
    if (code == simdjson::INCORRECT_TYPE) return invalid_type(value, "a sequence");
    return json_error(code);
  }
  std::size_t count = 0;
  return for_each_element(array, count, [&](std::size_t, od::value& element) {
    return read_record(element, out.emplace_back());
  });
}

}  // namespace

template <>
struct RecordSpec<NewsContext> {
  static constexpr FieldTable FIELDS{std::array{
      FieldSpec{"symbol", R},
      FieldSpec{"timestamp", R},
      FieldSpec{"has_breaking_news", R},
      FieldSpec{"articles", R},
      FieldSpec{"lookback_minutes", R},
      FieldSpec{"keywords", R},
      FieldSpec{"news_sentiment", O},
  }};
  static constexpr std::string_view NAME = "struct NewsContext";
  static constexpr std::string_view EXPECTING = "struct NewsContext with 7 elements";
  static constexpr bool ACCEPTS_ARRAY = true;

  static Status read_field(NewsContext& n, std::size_t index, od::value& v) {
    switch (index) {
      case FIELDS.index("symbol"):
        return read(v, n.symbol);
      case FIELDS.index("timestamp"):
        return read(v, n.timestamp);
      case FIELDS.index("has_breaking_news"):
        return read(v, n.has_breaking_news);
      case FIELDS.index("articles"):
        return read_articles(v, n.articles);
      case FIELDS.index("lookback_minutes"):
        return read(v, n.lookback_minutes);
      case FIELDS.index("keywords"):
        return read(v, n.keywords);
      case FIELDS.index("news_sentiment"):
        return read(v, n.news_sentiment);
    }
    return {};
  }
};

template <>
struct RecordSpec<StatusMessage> {
  static constexpr FieldTable FIELDS{std::array{FieldSpec{"connected", R}}};
  static constexpr std::string_view NAME = "struct variant ServerMessage::Status";
  static constexpr std::string_view EXPECTING =
      "struct variant ServerMessage::Status with 1 element";
  static constexpr bool ACCEPTS_ARRAY = true;

  static Status read_field(StatusMessage& s, std::size_t, od::value& v) {
    return read(v, s.connected);
  }
};

Status read_news_context(od::value& value, NewsContext& out) {
  return read_record(value, out);
}
Status read_status(od::value& value, StatusMessage& out) {
  return read_record(value, out);
}

}  // namespace orvane::json

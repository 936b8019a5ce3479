// Breaking news: it starts on a symbol now and then, rides on its next few alerts and comes as
// NewsContext messages for symbols alerted lately.
#include "generator/alert_generator.hpp"

#include "generator/price_rounding.hpp"

#include <fmt/format.h>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;

// Drawn in next_news only when a recent symbol has live news, so it is the chance per such call,
// not per alert.
constexpr double NEWS_CONTEXT_CHANCE = 0.25;
constexpr double FRESH_NEWS_CHANCE = 0.04;
constexpr std::uint32_t NEWS_LOOKBACK_MINUTES = 60;

std::string substitute(std::string_view pattern, std::string_view value) {
  std::string text(pattern);
  // Only the first "{}" is replaced, and a pattern without one comes back unchanged.
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// The same index picks the symbol's state and its profile, so states_ and symbol_universe() must
// stay in step.
void AlertGenerator::start_news(std::size_t symbol, Instant now) {
  SymbolState& state = states_[symbol];
  {
    const auto themes = news_themes();
    const bool healthcare = symbol_universe()[symbol].sector == "Healthcare";
    std::size_t theme = 0;
    // Themes that do not fit the sector are drawn again, so the loop needs at least one theme open
    // to every sector in order to end.
    do {
      theme = random_.index_below(themes.size());
    } while (themes[theme].healthcare_only && !healthcare);
    ActiveNews news;
    news.theme = theme;
    news.headline = substitute(themes[theme].headline, symbol_universe()[symbol].company_name);
    news.sentiment =
        round_to(random_.uniform(themes[theme].sentiment_low, themes[theme].sentiment_high), 2);
    news.published = now - std::chrono::seconds(random_.uniform_int(20, 900));
    // The count includes the alert that carry_news is filling when it starts the news.
    news.alerts_left = static_cast<int>(random_.uniform_int(2, 6));
    state.news = std::move(news);
  }
}

void AlertGenerator::add_news_fields(Json& row, std::size_t symbol) {
  const auto& news = states_[symbol].news;
  // Without news the row gets none of these fields, rather than nulls or false.
  if (!news) return;
  row["breaking_news_keywords"] = std::vector<std::string_view>{news_themes()[news->theme].keyword};
  row["has_breaking_news"] = true;
  row["news_sentiment"] = news->sentiment;
  row["latest_news_ts"] = rfc3339_seconds(news->published);
  row["news_headline"] = news->headline;
}

// Starts, writes and then counts down, in that order, so the last alert still shows the news. With
// alerts_left at 2, this alert and the symbol's next one carry it; the count then reaches 0 and
// the news is cleared, which lets a later alert draw a fresh one.
void AlertGenerator::carry_news(Json& row, std::size_t symbol, Instant now) {
  // A reference, not a copy: the news that start_news stores must be visible to the countdown
  // below.
  std::optional<ActiveNews>& news = states_[symbol].news;
  if (!news && random_.chance(FRESH_NEWS_CHANCE)) start_news(symbol, now);
  add_news_fields(row, symbol);
  // News is breaking for a few alerts of its symbol, then old.
  if (news && --news->alerts_left <= 0) news.reset();
}

// Picks one recently alerted symbol whose news is still live and builds its context, or returns
// nothing. It only reads the news, so alerts_left does not change here.
std::optional<Json> AlertGenerator::next_news(Instant now) {
  std::vector<std::size_t> with_news;
  for (const std::size_t candidate : recent_) {
    if (states_[candidate].news) with_news.push_back(candidate);
  }
  // The empty test comes first: it keeps index_below from getting a size of 0, and no random
  // number is used up when there is nothing to report.
  if (with_news.empty() || !random_.chance(NEWS_CONTEXT_CHANCE)) return std::nullopt;
  const std::size_t symbol = with_news[random_.index_below(with_news.size())];
  const ActiveNews& news = *states_[symbol].news;
  const NewsTheme& theme = news_themes()[news.theme];
  const SymbolProfile& profile = symbol_universe()[symbol];

  // The provider is drawn once and also prefixes the article's id, so the two agree.
  const auto article = [&](std::string headline, Instant published) {
    const std::string_view provider =
        news_providers()[random_.index_below(news_providers().size())];
    return Json{
        {"provider", provider},
        {"article_id", fmt::format("{}-{}", provider, random_.uniform_int(10000000, 99999999))},
        {"headline", std::move(headline)},
        {"article_time", rfc3339_seconds(published)},
        {"matched_keywords", std::vector<std::string_view>{theme.keyword}}};
  };
  Json articles = Json::array();
  // The headline is copied into the article, because the symbol's later alerts still need it.
  articles.push_back(article(news.headline, news.published));
  if (random_.chance(0.35)) {
    const std::string follow_up =
        fmt::format("{} shares active after {} news", profile.symbol, theme.keyword);
    articles.push_back(article(follow_up, now - std::chrono::seconds(random_.uniform_int(5, 120))));
  }

  Json context;
  context["symbol"] = profile.symbol;
  context["timestamp"] = rfc3339(now);
  context["has_breaking_news"] = true;
  context["articles"] = std::move(articles);
  context["lookback_minutes"] = NEWS_LOOKBACK_MINUTES;
  context["keywords"] = std::vector<std::string_view>{theme.keyword};
  context["news_sentiment"] = news.sentiment;
  return context;
}

}  // namespace orvane::sim

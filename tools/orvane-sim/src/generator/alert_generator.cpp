#include "generator/alert_generator.hpp"

#include "generator/catalog.hpp"
#include "model/alert_types.hpp"
#include "generator/price_rounding.hpp"
#include "generator/short_numbers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t RECENT_SYMBOLS = 8;
constexpr double NEWS_CONTEXT_CHANCE = 0.25;
constexpr double FRESH_NEWS_CHANCE = 0.04;
constexpr std::uint32_t NEWS_LOOKBACK_MINUTES = 60;

// How often each kind fires, in AlertType order: breaks and volume are the common ones.
constexpr double KIND_WEIGHTS[] = {25, 12, 18, 10, 10, 13, 12};
// Tier C is the most common grade, A the rarest.
constexpr double TIER_WEIGHTS[] = {20, 35, 45};
// Better grades lean towards TAKE and higher confidence; rows follow the tiers.
constexpr double RECOMMENDATION_WEIGHTS[][3] = {{70, 25, 5}, {30, 50, 20}, {10, 35, 55}};
constexpr double CONFIDENCE_RANGE[][2] = {{0.75, 0.95}, {0.55, 0.8}, {0.3, 0.6}};
constexpr std::string_view RECOMMENDATIONS[] = {"TAKE", "CAUTION", "PASS"};

// The alert-row fields in their declaration order; rows are written in this order to read well.
constexpr std::string_view ROW_FIELDS[] = {
    "timestamp",
    "bar_timestamp",
    "symbol",
    "alert_type",
    "alert_type_code",
    "alert_type_display",
    "price",
    "move_amount",
    "move_percent",
    "volume",
    "volume_display",
    "volume_ratio",
    "tier",
    "tier_display",
    "details",
    "country",
    "float_display",
    "float_shares",
    "short_percent",
    "reverse_split_date",
    "market_cap_display",
    "company_name",
    "sector",
    "industry",
    "data_source",
    "recommendation",
    "confidence_score",
    "historical_win_rate",
    "sample_size",
    "reasoning",
    "reversal_signals",
    "breaking_news_keywords",
    "has_breaking_news",
    "news_sentiment",
    "latest_news_ts",
    "news_headline",
    "subscription_type",
    "break_count",
    "acceleration_ratio",
    "break_velocity",
    "move_from_close",
};

Json in_field_order(Json&& row) {
  Json ordered;
  for (const std::string_view field : ROW_FIELDS) {
    if (const auto found = row.find(field); found != row.end()) {
      ordered[std::string(field)] = std::move(*found);
    }
  }
  return ordered;
}

std::string substitute(std::string_view pattern, std::string_view value) {
  std::string text(pattern);
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

AlertGenerator::AlertGenerator(std::uint64_t seed) : engine_(seed) {
  for (const SymbolProfile& profile : symbol_universe()) states_.push_back(new_day(profile));
}

AlertGenerator::SymbolState AlertGenerator::new_day(const SymbolProfile& profile) {
  SymbolState state;
  state.price = round_price(profile.base_price);
  state.previous_close = round_price(profile.base_price / (1.0 + uniform(0.04, 0.6)));
  state.high = round_price(state.price * (1.0 + uniform(0.0, 0.05)));
  state.low = round_price(state.price * (1.0 - uniform(0.0, 0.05)));
  state.day_volume = uniform_int(150000, 6000000);
  if (chance(0.75)) state.short_percent = round_to(uniform(0.5, 35.0), 1);
  return state;
}

double AlertGenerator::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(engine_);
}

std::int64_t AlertGenerator::uniform_int(std::int64_t low, std::int64_t high) {
  return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
}

bool AlertGenerator::chance(double probability) {
  return uniform(0.0, 1.0) < probability;
}

std::size_t AlertGenerator::index_below(std::size_t size) {
  return static_cast<std::size_t>(uniform_int(0, static_cast<std::int64_t>(size) - 1));
}

std::size_t AlertGenerator::weighted(std::span<const double> weights) {
  return std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(engine_);
}

std::vector<std::string> AlertGenerator::distinct_picks(std::span<const std::string_view> pool,
                                                        std::size_t wanted) {
  std::vector<std::string_view> shuffled(pool.begin(), pool.end());
  std::shuffle(shuffled.begin(), shuffled.end(), engine_);
  shuffled.resize(std::min(wanted, shuffled.size()));
  return {shuffled.begin(), shuffled.end()};
}

std::size_t AlertGenerator::pick_kind() {
  return weighted(KIND_WEIGHTS);
}

std::size_t AlertGenerator::pick_tier() {
  return weighted(TIER_WEIGHTS);
}

std::size_t AlertGenerator::pick_symbol() {
  // Momentum names keep alerting: a third of the time one of the recent symbols fires again.
  if (!recent_.empty() && chance(0.35)) return recent_[index_below(recent_.size())];
  return index_below(states_.size());
}

void AlertGenerator::remember(std::size_t symbol) {
  std::erase(recent_, symbol);
  recent_.push_front(symbol);
  if (recent_.size() > RECENT_SYMBOLS) recent_.pop_back();
}

void AlertGenerator::start_news(std::size_t symbol, Instant now) {
  SymbolState& state = states_[symbol];
  {
    const auto themes = news_themes();
    const bool healthcare = symbol_universe()[symbol].sector == "Healthcare";
    std::size_t theme = 0;
    do {
      theme = index_below(themes.size());
    } while (themes[theme].healthcare_only && !healthcare);
    ActiveNews news;
    news.theme = theme;
    news.headline = substitute(themes[theme].headline, symbol_universe()[symbol].company_name);
    news.sentiment =
        round_to(uniform(themes[theme].sentiment_low, themes[theme].sentiment_high), 2);
    news.published = now - std::chrono::seconds(uniform_int(20, 900));
    news.alerts_left = static_cast<int>(uniform_int(2, 6));
    state.news = std::move(news);
  }
}

Json AlertGenerator::next_alert(Instant now) {
  const std::size_t symbol = pick_symbol();
  const std::size_t kind = pick_kind();
  const std::size_t tier = pick_tier();
  const AlertTypeInfo& type = ALERT_TYPES[kind];
  SymbolState& state = states_[symbol];
  start_day_if_stretched(symbol);

  Json row;
  row["timestamp"] = rfc3339(now);
  row["symbol"] = symbol_universe()[symbol].symbol;
  row["alert_type"] = type.json_name;
  row["alert_type_code"] = type.code;
  row["alert_type_display"] = type.display_name;
  add_kind_fields(row, kind, symbol, now);

  state.day_volume += uniform_int(5000, 1500000);
  row["volume"] = state.day_volume;
  row["volume_display"] = volume_text(state.day_volume);
  row["volume_ratio"] = round_to(uniform(1.5, 25.0), 1);
  row["tier"] = QUALITY_TIERS[tier].letter;
  row["tier_display"] = QUALITY_TIERS[tier].letter;
  add_company_facts(row, symbol, now);
  add_evaluation(row, tier);

  carry_news(row, symbol, now);
  if (chance(0.6))
    row["subscription_type"] = subscription_types()[index_below(subscription_types().size())];

  remember(symbol);
  return in_field_order(std::move(row));
}

void AlertGenerator::start_day_if_stretched(std::size_t symbol) {
  // Highs only rise and lows only fall; a long run starts the name on a fresh day before its
  // range becomes absurd.
  SymbolState& state = states_[symbol];
  const double base = symbol_universe()[symbol].base_price;
  if (state.high > base * 3.0 || state.low < base / 3.0) {
    state = new_day(symbol_universe()[symbol]);
  }
}

AlertGenerator::PriceMove AlertGenerator::walk_price(AlertType kind, SymbolState& state) {
  PriceMove move;
  switch (kind) {
    case AlertType::hod_break:
      move.reference = state.high;
      move.price = round_price(std::max(move.reference * (1.0 + uniform(0.001, 0.035)),
                                        move.reference + tick(move.reference)));
      state.high = move.price;
      break;
    case AlertType::lod_break:
      move.reference = state.low;
      move.price = round_price(std::min(move.reference * (1.0 - uniform(0.001, 0.03)),
                                        move.reference - tick(move.reference)));
      state.low = move.price;
      break;
    case AlertType::volume_acceleration:
      move.price = round_price(
          std::clamp(state.price * (1.0 + uniform(-0.01, 0.015)), state.low, state.high));
      break;
    case AlertType::top_reversal:
      move.reference = state.high;
      move.price = round_price(state.high * (1.0 - uniform(0.005, 0.06)));
      break;
    case AlertType::bottom_reversal:
      move.reference = state.low;
      move.price = round_price(state.low * (1.0 + uniform(0.005, 0.06)));
      break;
    case AlertType::squeeze:
    case AlertType::micro_squeeze:
      move.price = round_price(
          std::clamp(state.price * (1.0 + uniform(-0.01, 0.01)), state.low, state.high));
      move.reference = round_price(
          std::max(move.price * (1.0 + uniform(0.002, 0.03)), move.price + tick(move.price)));
      break;
  }
  // A reversal can land outside a narrow range; the day's high and low still bound every price.
  state.high = std::max(state.high, move.price);
  state.low = std::min(state.low, move.price);
  state.price = move.price;
  return move;
}

void AlertGenerator::add_kind_fields(Json& row, std::size_t kind, std::size_t symbol, Instant now) {
  SymbolState& state = states_[symbol];
  const std::string bar_time = rfc3339_seconds(std::chrono::floor<std::chrono::minutes>(now));
  const auto type = static_cast<AlertType>(kind);
  const PriceMove move = walk_price(type, state);
  const double price = move.price;
  double move_amount = 0.0;
  double move_percent = 0.0;
  std::string details;
  bool has_bar = true;
  std::vector<std::string> signals;

  switch (type) {
    case AlertType::hod_break: {
      const double level = move.reference;
      move_amount = price - level;
      move_percent = (price / level - 1.0) * 100.0;
      details = fmt::format("Lvl: ${:.2f}", level);
      const auto breaks = static_cast<std::uint32_t>(uniform_int(1, 6));
      row["break_count"] = breaks;
      if (chance(0.7)) row["acceleration_ratio"] = round_to(uniform(1.2, 6.0), 1);
      if (breaks > 1) row["break_velocity"] = round_to(breaks / uniform(1.0, 45.0), 2);
      row["move_from_close"] =
          round_to((price - state.previous_close) / state.previous_close * 100.0, 2);
      break;
    }
    case AlertType::lod_break: {
      const double level = move.reference;
      move_amount = price - level;
      move_percent = -(1.0 - price / level) * 100.0;
      details = fmt::format("Lvl: ${:.2f}", level);
      break;
    }
    case AlertType::volume_acceleration: {
      const double acceleration = round_to(uniform(2.0, 12.0), 1);
      move_percent = uniform(-3.0, 6.0);
      details = fmt::format("{:.1f}x accel", acceleration);
      row["acceleration_ratio"] = acceleration;
      break;
    }
    case AlertType::top_reversal: {
      move_amount = price - move.reference;
      move_percent = uniform(8.0, 60.0);
      signals =
          distinct_picks(reversal_signal_names(), static_cast<std::size_t>(uniform_int(2, 5)));
      details = fmt::format("{} signals", signals.size());
      has_bar = false;
      break;
    }
    case AlertType::bottom_reversal: {
      move_amount = move.reference - price;
      move_percent = -uniform(8.0, 45.0);
      signals =
          distinct_picks(reversal_signal_names(), static_cast<std::size_t>(uniform_int(2, 5)));
      details = fmt::format("{} signals", signals.size());
      has_bar = false;
      break;
    }
    case AlertType::squeeze:
    case AlertType::micro_squeeze: {
      move_amount = move.reference - price;
      move_percent = uniform(-2.0, 4.0);
      details = fmt::format("apex {}b, {:.1f}% spread", uniform_int(3, 15), uniform(0.3, 2.5));
      break;
    }
  }

  if (has_bar) row["bar_timestamp"] = bar_time;
  row["price"] = price;
  row["move_amount"] = round_to(move_amount, 4);
  row["move_percent"] = round_to(move_percent, 2);
  row["details"] = details;
  if (!signals.empty()) row["reversal_signals"] = signals;
}

void AlertGenerator::add_company_facts(Json& row, std::size_t symbol, Instant now) {
  const SymbolProfile& profile = symbol_universe()[symbol];
  const SymbolState& state = states_[symbol];
  if (chance(0.92)) row["country"] = profile.country;
  if (chance(0.85)) {
    const std::optional<double>& short_percent = state.short_percent;
    row["float_display"] = float_text(profile.float_shares, short_percent);
    row["float_shares"] = profile.float_shares;
    if (short_percent) row["short_percent"] = *short_percent;
  }
  if (chance(0.07)) {
    const auto day =
        std::chrono::floor<std::chrono::days>(now) - std::chrono::days(uniform_int(5, 180));
    row["reverse_split_date"] = rfc3339_seconds(day);
  }
  if (chance(0.85)) {
    const double market_cap =
        state.price * static_cast<double>(profile.float_shares) * profile.shares_outstanding_factor;
    row["market_cap_display"] = money_text(market_cap);
  }
  if (chance(0.9)) {
    row["company_name"] = profile.company_name;
    row["sector"] = profile.sector;
    if (chance(0.95)) row["industry"] = profile.industry;
  }
  if (chance(0.95)) row["data_source"] = data_sources()[index_below(data_sources().size())];
}

void AlertGenerator::add_evaluation(Json& row, std::size_t tier) {
  const std::size_t recommendation = weighted(RECOMMENDATION_WEIGHTS[tier]);
  row["recommendation"] = RECOMMENDATIONS[recommendation];
  row["confidence_score"] =
      round_to(uniform(CONFIDENCE_RANGE[tier][0], CONFIDENCE_RANGE[tier][1]), 2);
  if (chance(0.8)) {
    row["historical_win_rate"] = round_to(uniform(0.32, 0.78), 2);
    if (chance(0.9)) row["sample_size"] = static_cast<std::int32_t>(uniform_int(12, 480));
  }

  std::vector<std::string> reasons;
  const auto add = [&](std::span<const std::string_view> pool, std::size_t wanted) {
    for (std::string& reason : distinct_picks(pool, wanted)) reasons.push_back(std::move(reason));
  };
  if (tier == 0) {
    add(strong_reasons(), static_cast<std::size_t>(uniform_int(2, 3)));
  } else if (tier == 1) {
    add(strong_reasons(), 1);
    add(neutral_reasons(), 1);
  } else {
    add(neutral_reasons(), static_cast<std::size_t>(uniform_int(0, 1)));
    add(weak_reasons(), static_cast<std::size_t>(uniform_int(1, 2)));
  }
  row["reasoning"] = reasons;
}

void AlertGenerator::add_news_fields(Json& row, std::size_t symbol) {
  const auto& news = states_[symbol].news;
  if (!news) return;
  row["breaking_news_keywords"] = std::vector<std::string_view>{news_themes()[news->theme].keyword};
  row["has_breaking_news"] = true;
  row["news_sentiment"] = news->sentiment;
  row["latest_news_ts"] = rfc3339_seconds(news->published);
  row["news_headline"] = news->headline;
}

void AlertGenerator::carry_news(Json& row, std::size_t symbol, Instant now) {
  std::optional<ActiveNews>& news = states_[symbol].news;
  if (!news && chance(FRESH_NEWS_CHANCE)) start_news(symbol, now);
  add_news_fields(row, symbol);
  // News is breaking for a few alerts of its symbol, then old.
  if (news && --news->alerts_left <= 0) news.reset();
}

std::optional<Json> AlertGenerator::next_news(Instant now) {
  std::vector<std::size_t> with_news;
  for (const std::size_t candidate : recent_) {
    if (states_[candidate].news) with_news.push_back(candidate);
  }
  if (with_news.empty() || !chance(NEWS_CONTEXT_CHANCE)) return std::nullopt;
  const std::size_t symbol = with_news[index_below(with_news.size())];
  const ActiveNews& news = *states_[symbol].news;
  const NewsTheme& theme = news_themes()[news.theme];
  const SymbolProfile& profile = symbol_universe()[symbol];

  const auto article = [&](std::string headline, Instant published) {
    const std::string_view provider = news_providers()[index_below(news_providers().size())];
    return Json{{"provider", provider},
                {"article_id", fmt::format("{}-{}", provider, uniform_int(10000000, 99999999))},
                {"headline", std::move(headline)},
                {"article_time", rfc3339_seconds(published)},
                {"matched_keywords", std::vector<std::string_view>{theme.keyword}}};
  };
  Json articles = Json::array();
  articles.push_back(article(news.headline, news.published));
  if (chance(0.35)) {
    const std::string follow_up =
        fmt::format("{} shares active after {} news", profile.symbol, theme.keyword);
    articles.push_back(article(follow_up, now - std::chrono::seconds(uniform_int(5, 120))));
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

std::chrono::nanoseconds AlertGenerator::next_delay(double alerts_per_second) {
  const double seconds = uniform(0.5, 1.5) / alerts_per_second;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace orvane::sim

#pragma once

#include "generator/catalog.hpp"
#include "generator/random_draws.hpp"
#include "generator/time_text.hpp"
#include "model/alert_types.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// Makes a plausible trading day's stream of alerts for a fixed universe of small caps: prices
// walk, highs and lows break, news arrives and sticks to its symbol. Pure apart from its own
// seeded random engine: the same seed and the same instants give the same stream.
class AlertGenerator {
 public:
  explicit AlertGenerator(std::uint64_t seed);

  // The "data" object of the next Alert message, stamped at `now`, with every alert-row field
  // that the alert has (required ones always).
  nlohmann::ordered_json next_alert(Instant now);

  // The body of the next message of the evaluated-alerts exchange, stamped at `now`: one flat
  // object with the alert, its enrichment and its evaluation, the kind's measurements under
  // "details" and the session of `now`. Draws on the same symbols, prices and news as
  // `next_alert`, so the two kinds of message can be mixed in one stream.
  nlohmann::ordered_json next_evaluated_alert(Instant now);

  // Now and then, the "data" object of a NewsContext message for one of the last eight symbols
  // alerted that has breaking news; nothing otherwise. Call it after each alert. The symbol's
  // next alert carries the same news.
  std::optional<nlohmann::ordered_json> next_news(Instant now);

  // The pause before the next alert: on average 1/rate seconds, with some jitter.
  std::chrono::nanoseconds next_delay(double alerts_per_second);

 private:
  struct ActiveNews {
    std::size_t theme = 0;
    std::string headline;
    double sentiment = 0.0;
    Instant published;
    int alerts_left = 0;  // alerts of the symbol that still carry it
  };
  struct SymbolState {
    double price = 0.0;
    double high = 0.0;
    double low = 0.0;
    double previous_close = 0.0;
    std::int64_t day_volume = 0;
    std::optional<double> short_percent;  // short interest, when the data has it
    std::optional<ActiveNews> news;
  };

  // Where an alert leaves its symbol's price, and the level it moved against.
  struct PriceMove {
    double price = 0.0;
    // The high or low broken (breaks), the high or low turned from (reversals), the apex
    // (squeezes); 0 for volume acceleration.
    double reference = 0.0;
  };

  SymbolState new_day(const SymbolProfile& profile);
  void start_day_if_stretched(std::size_t symbol);
  PriceMove walk_price(AlertType kind, SymbolState& state);

  std::size_t pick_symbol();
  std::size_t pick_kind();  // an AlertType, common kinds more often
  std::size_t pick_tier();  // a QualityTier, C most often
  void remember(std::size_t symbol);
  void start_news(std::size_t symbol, Instant now);
  void add_kind_fields(nlohmann::ordered_json& row, std::size_t kind, std::size_t symbol,
                       Instant now);
  void add_evaluation(nlohmann::ordered_json& row, std::size_t tier);
  void add_company_facts(nlohmann::ordered_json& row, std::size_t symbol, Instant now);
  void add_news_fields(nlohmann::ordered_json& row, std::size_t symbol);
  void carry_news(nlohmann::ordered_json& row, std::size_t symbol, Instant now);
  nlohmann::ordered_json evaluated_details(AlertType kind, const PriceMove& move, Instant now);
  void add_enrichment(nlohmann::ordered_json& body, std::size_t symbol, Instant now);

  RandomDraws random_;
  std::vector<SymbolState> states_;
  std::deque<std::size_t> recent_;  // recently alerted symbols, newest first
};

}  // namespace orvane::sim

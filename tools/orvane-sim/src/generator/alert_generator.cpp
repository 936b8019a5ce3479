/*
 * Picks the symbol, kind and tier of the next alert and assembles its row from those three
 * indexes. A symbol index means the same company in states_, recent_ and symbol_universe(), so
 * their order must stay in step. The draws come from one engine, so adding, dropping or reordering
 * any of them changes the rest of the stream for a given seed.
 */
#include "generator/alert_generator.hpp"

#include "generator/catalog.hpp"
#include "generator/price_rounding.hpp"
#include "generator/row_field_order.hpp"
#include "generator/short_numbers.hpp"
#include "model/alert_types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t RECENT_SYMBOLS = 8;

// How often each kind fires, in AlertType order: breaks and volume are the common ones.
constexpr double KIND_WEIGHTS[] = {25, 12, 18, 10, 10, 13, 12};
// Tier C is the most common grade, A the rarest.
constexpr double TIER_WEIGHTS[] = {20, 35, 45};

}  // namespace

AlertGenerator::AlertGenerator(std::uint64_t seed) : random_(seed) {
  for (const SymbolProfile& profile : symbol_universe()) states_.push_back(new_day(profile));
}

std::size_t AlertGenerator::pick_kind() {
  return random_.weighted(KIND_WEIGHTS);
}

std::size_t AlertGenerator::pick_tier() {
  return random_.weighted(TIER_WEIGHTS);
}

// With no recent symbols the chance is not drawn at all. The draw over all symbols can also land
// on a recent one.
std::size_t AlertGenerator::pick_symbol() {
  // Momentum names keep alerting: a third of the time one of the recent symbols fires again.
  if (!recent_.empty() && random_.chance(0.35)) return recent_[random_.index_below(recent_.size())];
  return random_.index_below(states_.size());
}

// Erasing first keeps a symbol in the list at most once, so a repeat moves to the front and does
// not push another symbol out.
void AlertGenerator::remember(std::size_t symbol) {
  std::erase(recent_, symbol);
  recent_.push_front(symbol);
  if (recent_.size() > RECENT_SYMBOLS) recent_.pop_back();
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

  // Added to the symbol's running total, so its volume grows from alert to alert; volume_ratio is
  // drawn separately and not derived from it.
  state.day_volume += random_.uniform_int(5000, 1500000);
  row["volume"] = state.day_volume;
  row["volume_display"] = volume_text(state.day_volume);
  row["volume_ratio"] = round_to(random_.uniform(1.5, 25.0), 1);
  row["tier"] = QUALITY_TIERS[tier].letter;
  row["tier_display"] = QUALITY_TIERS[tier].letter;
  add_company_facts(row, symbol, now);
  add_evaluation(row, tier);

  carry_news(row, symbol, now);
  if (random_.chance(0.6))
    row["subscription_type"] =
        subscription_types()[random_.index_below(subscription_types().size())];

  remember(symbol);
  return in_field_order(std::move(row));
}

// The factor averages 1: at 2 alerts per second the pause lies between 0.25 and 0.75 seconds. The
// rate must be above zero.
std::chrono::nanoseconds AlertGenerator::next_delay(double alerts_per_second) {
  const double seconds = random_.uniform(0.5, 1.5) / alerts_per_second;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

}  // namespace orvane::sim

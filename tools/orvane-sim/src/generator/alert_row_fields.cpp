// The fields of an alert row beyond its identity: the kind's measurements, the company's facts
// and the evaluation.
#include "generator/alert_generator.hpp"

#include "generator/price_rounding.hpp"
#include "generator/short_numbers.hpp"

#include <fmt/format.h>

namespace orvane::sim {
namespace {

using Json = nlohmann::ordered_json;

// Better grades lean towards TAKE and higher confidence; rows follow the tiers.
constexpr double RECOMMENDATION_WEIGHTS[][3] = {{70, 25, 5}, {30, 50, 20}, {10, 35, 55}};
// Indexed by tier, lowest and highest score; neighbouring ranges overlap, so a score of 0.78 can
// belong to either of the first two tiers.
constexpr double CONFIDENCE_RANGE[][2] = {{0.75, 0.95}, {0.55, 0.8}, {0.3, 0.6}};
// In the column order of RECOMMENDATION_WEIGHTS, whose drawn index selects the text.
constexpr std::string_view RECOMMENDATIONS[] = {"TAKE", "CAUTION", "PASS"};

}  // namespace

// Moves the symbol's price first, then derives or draws the measurements of the kind. The switch
// collects the values that the kinds share in locals, which are written once after it; fields
// special to one kind go into the row inside its case.
void AlertGenerator::add_kind_fields(Json& row, std::size_t kind, std::size_t symbol, Instant now) {
  SymbolState& state = states_[symbol];
  // The start of the minute that now falls in: 14:03:27 gives 14:03:00.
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
      // With a level of 5.00 and a price of 5.10 the amount is 0.10 and the percentage 2.
      const double level = move.reference;
      move_amount = price - level;
      move_percent = (price / level - 1.0) * 100.0;
      details = fmt::format("Lvl: ${:.2f}", level);
      const auto breaks = static_cast<std::uint32_t>(random_.uniform_int(1, 6));
      row["break_count"] = breaks;
      if (random_.chance(0.7)) row["acceleration_ratio"] = round_to(random_.uniform(1.2, 6.0), 1);
      // Breaks divided by a drawn span, so 6 breaks over 2.0 give 3. A first break has no earlier
      // one to measure from and leaves the field out.
      if (breaks > 1) row["break_velocity"] = round_to(breaks / random_.uniform(1.0, 45.0), 2);
      row["move_from_close"] =
          round_to((price - state.previous_close) / state.previous_close * 100.0, 2);
      break;
    }
    case AlertType::lod_break: {
      const double level = move.reference;
      move_amount = price - level;
      // Negative below the level: 4.90 against 5.00 gives -2, with an amount of -0.10.
      move_percent = -(1.0 - price / level) * 100.0;
      details = fmt::format("Lvl: ${:.2f}", level);
      break;
    }
    // There is no level for this kind, so move_amount stays 0 and the percentage is drawn without
    // regard to the price. The acceleration is rounded before use so that the text and the field
    // agree.
    case AlertType::volume_acceleration: {
      const double acceleration = round_to(random_.uniform(2.0, 12.0), 1);
      move_percent = random_.uniform(-3.0, 6.0);
      details = fmt::format("{:.1f}x accel", acceleration);
      row["acceleration_ratio"] = acceleration;
      break;
    }
    case AlertType::top_reversal: {
      move_amount = price - move.reference;
      // Drawn, not computed from the amount, so the two need not match; the same holds for the
      // bottom reversal and the squeezes.
      move_percent = random_.uniform(8.0, 60.0);
      signals = random_.distinct_picks(reversal_signal_names(),
                                       static_cast<std::size_t>(random_.uniform_int(2, 5)));
      details = fmt::format("{} signals", signals.size());
      // Reversals report their signals instead of a bar, so bar_timestamp is left out.
      has_bar = false;
      break;
    }
    case AlertType::bottom_reversal: {
      // Reference minus price, the opposite order to the top reversal: a price of 4.20 against
      // 4.00 gives -0.20.
      move_amount = move.reference - price;
      move_percent = -random_.uniform(8.0, 45.0);
      signals = random_.distinct_picks(reversal_signal_names(),
                                       static_cast<std::size_t>(random_.uniform_int(2, 5)));
      details = fmt::format("{} signals", signals.size());
      has_bar = false;
      break;
    }
    case AlertType::squeeze:
    case AlertType::micro_squeeze: {
      move_amount = move.reference - price;
      move_percent = random_.uniform(-2.0, 4.0);
      details = fmt::format("apex {}b, {:.1f}% spread", random_.uniform_int(3, 15),
                            random_.uniform(0.3, 2.5));
      break;
    }
  }

  if (has_bar) row["bar_timestamp"] = bar_time;
  row["price"] = price;
  // Four places keep a move of less than a cent visible: 0.0042 would become 0 at two.
  row["move_amount"] = round_to(move_amount, 4);
  row["move_percent"] = round_to(move_percent, 2);
  row["details"] = details;
  if (!signals.empty()) row["reversal_signals"] = signals;
}

// Leaves optional facts out at random, drawn anew for each alert, so a symbol may show its country
// in one row and lack it in the next. The values themselves come from the profile and the symbol's
// state.
void AlertGenerator::add_company_facts(Json& row, std::size_t symbol, Instant now) {
  const SymbolProfile& profile = symbol_universe()[symbol];
  const SymbolState& state = states_[symbol];
  if (random_.chance(0.92)) row["country"] = profile.country;
  if (random_.chance(0.85)) {
    const std::optional<double>& short_percent = state.short_percent;
    row["float_display"] = float_text(profile.float_shares, short_percent);
    row["float_shares"] = profile.float_shares;
    // Present only together with the float, and only for a symbol whose state has a short
    // interest.
    if (short_percent) row["short_percent"] = *short_percent;
  }
  if (random_.chance(0.07)) {
    // Midnight UTC of a day 5 to 180 days before the one now falls in.
    const auto day =
        std::chrono::floor<std::chrono::days>(now) - std::chrono::days(random_.uniform_int(5, 180));
    row["reverse_split_date"] = rfc3339_seconds(day);
  }
  if (random_.chance(0.85)) {
    // A price of 4.00, a float of 10 million and a factor of 1.5 give 60 million.
    const double market_cap =
        state.price * static_cast<double>(profile.float_shares) * profile.shares_outstanding_factor;
    row["market_cap_display"] = money_text(market_cap);
  }
  if (random_.chance(0.9)) {
    row["company_name"] = profile.company_name;
    row["sector"] = profile.sector;
    // Nested in the company's block, so an industry comes only with a name and sector, in about 86
    // percent of rows.
    if (random_.chance(0.95)) row["industry"] = profile.industry;
  }
  if (random_.chance(0.95))
    row["data_source"] = data_sources()[random_.index_below(data_sources().size())];
}

// The tier indexes both tables and must be 0, 1 or 2, best grade first. It also sets the mix of
// reasons, so that the recommendation, score and reasoning lean the same way.
void AlertGenerator::add_evaluation(Json& row, std::size_t tier) {
  const std::size_t recommendation = random_.weighted(RECOMMENDATION_WEIGHTS[tier]);
  row["recommendation"] = RECOMMENDATIONS[recommendation];
  row["confidence_score"] =
      round_to(random_.uniform(CONFIDENCE_RANGE[tier][0], CONFIDENCE_RANGE[tier][1]), 2);
  if (random_.chance(0.8)) {
    row["historical_win_rate"] = round_to(random_.uniform(0.32, 0.78), 2);
    // A sample size appears only beside a win rate, in about 72 percent of rows.
    if (random_.chance(0.9))
      row["sample_size"] = static_cast<std::int32_t>(random_.uniform_int(12, 480));
  }

  std::vector<std::string> reasons;
  // Picks are distinct within one call, and the order of the calls is the order of the reasons in
  // the row.
  const auto add = [&](std::span<const std::string_view> pool, std::size_t wanted) {
    for (std::string& reason : random_.distinct_picks(pool, wanted))
      reasons.push_back(std::move(reason));
  };
  if (tier == 0) {
    add(strong_reasons(), static_cast<std::size_t>(random_.uniform_int(2, 3)));
  } else if (tier == 1) {
    add(strong_reasons(), 1);
    add(neutral_reasons(), 1);
  } else {
    // May ask for none, so this tier asks for one to three reasons in total, at least one of them
    // weak.
    add(neutral_reasons(), static_cast<std::size_t>(random_.uniform_int(0, 1)));
    add(weak_reasons(), static_cast<std::size_t>(random_.uniform_int(1, 2)));
  }
  row["reasoning"] = reasons;
}

}  // namespace orvane::sim

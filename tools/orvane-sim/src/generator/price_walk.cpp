// How a symbol's price moves through its day: a fresh day's range, and the move each kind of
// alert makes against the day's high and low.
#include "generator/alert_generator.hpp"

#include "generator/price_rounding.hpp"

#include <algorithm>

namespace orvane::sim {

AlertGenerator::SymbolState AlertGenerator::new_day(const SymbolProfile& profile) {
  SymbolState state;
  state.price = round_price(profile.base_price);
  state.previous_close = round_price(profile.base_price / (1.0 + random_.uniform(0.04, 0.6)));
  state.high = round_price(state.price * (1.0 + random_.uniform(0.0, 0.05)));
  state.low = round_price(state.price * (1.0 - random_.uniform(0.0, 0.05)));
  state.day_volume = random_.uniform_int(150000, 6000000);
  if (random_.chance(0.75)) state.short_percent = round_to(random_.uniform(0.5, 35.0), 1);
  return state;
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
      move.price = round_price(std::max(move.reference * (1.0 + random_.uniform(0.001, 0.035)),
                                        move.reference + tick(move.reference)));
      state.high = move.price;
      break;
    case AlertType::lod_break:
      move.reference = state.low;
      move.price = round_price(std::min(move.reference * (1.0 - random_.uniform(0.001, 0.03)),
                                        move.reference - tick(move.reference)));
      state.low = move.price;
      break;
    case AlertType::volume_acceleration:
      move.price = round_price(
          std::clamp(state.price * (1.0 + random_.uniform(-0.01, 0.015)), state.low, state.high));
      break;
    case AlertType::top_reversal:
      move.reference = state.high;
      move.price = round_price(state.high * (1.0 - random_.uniform(0.005, 0.06)));
      break;
    case AlertType::bottom_reversal:
      move.reference = state.low;
      move.price = round_price(state.low * (1.0 + random_.uniform(0.005, 0.06)));
      break;
    case AlertType::squeeze:
    case AlertType::micro_squeeze:
      move.price = round_price(
          std::clamp(state.price * (1.0 + random_.uniform(-0.01, 0.01)), state.low, state.high));
      move.reference = round_price(std::max(move.price * (1.0 + random_.uniform(0.002, 0.03)),
                                            move.price + tick(move.price)));
      break;
  }
  // A reversal can land outside a narrow range; the day's high and low still bound every price.
  state.high = std::max(state.high, move.price);
  state.low = std::min(state.low, move.price);
  state.price = move.price;
  return move;
}

}  // namespace orvane::sim

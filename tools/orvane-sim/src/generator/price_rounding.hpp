#pragma once

#include <cmath>

// How the simulator rounds the numbers it writes, so that they look like market data.
namespace orvane::sim {

inline double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Sub-dollar names trade in hundredths of a cent.
inline double round_price(double price) {
  return round_to(price, price < 1.0 ? 4 : 2);
}

// The smallest price step at a price.
inline double tick(double price) {
  return price < 1.0 ? 0.0001 : 0.01;
}

}  // namespace orvane::sim

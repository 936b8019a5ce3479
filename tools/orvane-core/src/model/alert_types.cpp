/*
 * Maps a configured letter to a tier regardless of case: "a" gives A, while empty, longer or
 * unknown text falls back to C.
 */
#include "model/alert_types.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace orvane {

QualityTier quality_tier_from_config(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (upper == "A") return QualityTier::A;
  if (upper == "B") return QualityTier::B;
  return QualityTier::C;
}

}  // namespace orvane

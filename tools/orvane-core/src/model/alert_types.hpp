#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane {

// The numeric order is the order of the JSON names below.
enum class AlertType : std::uint8_t {
  hod_break,
  lod_break,
  volume_acceleration,
  top_reversal,
  bottom_reversal,
  squeeze,
  micro_squeeze,
};

// Best first: the order is the filter order.
enum class QualityTier : std::uint8_t { A, B, C };

enum class TradeRecommendation : std::uint8_t { TAKE, CAUTION, PASS };

enum class TradingSession : std::uint8_t { premarket, regular, afterhours, unknown };

struct AlertTypeInfo {
  std::string_view json_name;
  std::string_view code;          // the letter in the T column and the legend
  std::string_view legend;        // the legend's short text
  std::string_view display_name;  // the long name written into rows built here
  std::string_view colour;        // ANSI colour of the code letter
};

inline constexpr AlertTypeInfo ALERT_TYPES[] = {
    {"hod_break", "H", "HOD Break", "HOD Break", "\x1b[92m"},
    {"lod_break", "L", "LOD Break", "LOD Break", "\x1b[91m"},
    {"volume_acceleration", "V", "Vol Accel", "Volume Accel", "\x1b[94m"},
    {"top_reversal", "T", "Top Rev", "Top Reversal", "\x1b[95m"},
    {"bottom_reversal", "B", "Bot Rev", "Bottom Reversal", "\x1b[36m"},
    {"squeeze", "S", "Squeeze", "Squeeze", "\x1b[93m"},
    {"micro_squeeze", "M", "\u03bcSqueeze", "Micro Squeeze", "\x1b[93m"},
};

constexpr const AlertTypeInfo& info(AlertType type) {
  return ALERT_TYPES[static_cast<std::size_t>(type)];
}

struct QualityTierInfo {
  std::string_view letter;  // JSON name and display text
  std::string_view legend;
  std::string_view colour;
};

inline constexpr QualityTierInfo QUALITY_TIERS[] = {
    {"A", "High", "\x1b[92m"},
    {"B", "Medium", "\x1b[93m"},
    {"C", "Low", "\x1b[2m"},
};

constexpr const QualityTierInfo& info(QualityTier tier) {
  return QUALITY_TIERS[static_cast<std::size_t>(tier)];
}

// The minimum tier from configuration text: upper-cased, then "A", "B", or anything else C.
QualityTier quality_tier_from_config(std::string_view text);

}  // namespace orvane

/*
 * Keeps the generator's fixed vocabulary in constant tables and hands each one out as a read-only
 * span through a plain accessor. Callers draw an index below the span's size and read that entry,
 * so a table can grow without any count being kept by hand. Nothing here changes at run time, and
 * no call has to come before another. The order of the entries still matters: a drawn index is
 * just a position, so moving a row changes what the same seed produces.
 */
#include "generator/catalog.hpp"

namespace orvane::sim {
namespace {

// Rows are filled by position, so the values must follow the member order of SymbolProfile. A
// row's index also names its entry in the generator's states_, which is read with the same index.
// The last two numbers work together: EPKO has a float of 1,900,000 and a factor of 6.0, so
// 11,400,000 shares are outstanding, and at its base price of 2.21 that makes a market cap of
// about 25.2 million dollars. Base prices must stay above zero, as they serve as the session's
// open.
constexpr SymbolProfile SYMBOLS[] = {
    {"NVTX", "Novatex Therapeutics Inc.", "Healthcare", "Biotechnology", "US", 3.42, 18400000, 1.4},
    {"QRSN", "Quarson Energy Corp.", "Energy", "Oil & Gas E&P", "US", 7.85, 42100000, 1.2},
    {"LUMR", "Lumerra Robotics Ltd.", "Industrials", "Specialty Industrial Machinery", "IL", 12.30,
     9600000, 2.1},
    {"BRTH", "Brighthaven Bio Inc.", "Healthcare", "Drug Manufacturers", "US", 1.18, 64000000, 1.1},
    {"PXLA", "Pixela Interactive Holdings", "Communication Services",
     "Electronic Gaming & Multimedia", "CN", 4.66, 7200000, 3.5},
    {"HLOS", "Helios Grid Solutions Inc.", "Utilities", "Utilities - Renewable", "US", 22.15,
     31500000, 1.3},
    {"KYRA", "Kyra Semiconductor Corp.", "Technology", "Semiconductors", "TW", 38.90, 54000000,
     1.5},
    {"MDXN", "Medixion Diagnostics Inc.", "Healthcare", "Diagnostics & Research", "US", 0.87,
     112000000, 1.05},
    {"ORBY", "Orbyte Space Systems Inc.", "Industrials", "Aerospace & Defense", "US", 5.73,
     26800000, 1.7},
    {"CLDR", "Cloudrift Software Inc.", "Technology", "Software - Application", "CA", 16.40,
     12900000, 2.4},
    {"FNXT", "Finnext Payments Ltd.", "Financial Services", "Credit Services", "GB", 2.95, 38700000,
     1.3},
    {"GRNV", "Greenvale Agritech Inc.", "Consumer Defensive", "Farm Products", "US", 1.64, 21300000,
     1.2},
    {"AQST", "Aquastar Marine Holdings", "Industrials", "Marine Shipping", "GR", 6.12, 15800000,
     1.6},
    {"VRDA", "Veridia Pharmaceuticals plc", "Healthcare", "Biotechnology", "IE", 9.48, 33200000,
     1.3},
    {"ZNTH", "Zenith Battery Metals Corp.", "Basic Materials", "Other Industrial Metals & Mining",
     "CA", 0.54, 148000000, 1.1},
    {"SPRK", "Sparkline Media Inc.", "Communication Services", "Internet Content & Information",
     "US", 3.07, 5400000, 4.2},
    {"TRVO", "Travolo Mobility Inc.", "Consumer Cyclical", "Auto Parts", "US", 11.26, 47600000,
     1.4},
    {"EPKO", "Epiko Health Technologies", "Healthcare", "Health Information Services", "US", 2.21,
     1900000, 6.0},
    {"NRGX", "Nerogenix Inc.", "Healthcare", "Biotechnology", "US", 27.80, 61000000, 1.2},
    {"CBLT", "Cobaltrix Mining Ltd.", "Basic Materials", "Copper", "AU", 1.93, 88500000, 1.15},
    {"DTMS", "Datamesh AI Corp.", "Technology", "Information Technology Services", "US", 8.64,
     3100000, 5.1},
    {"HYVE", "Hyvecore Holdings Inc.", "Real Estate", "Real Estate Services", "SG", 4.05, 11700000,
     2.0},
};

// The two numbers are the lower and upper end of the sentiment, so for bad news the more negative
// one comes first, as in -0.85 to -0.3. The keyword "contract" is compared literally when
// is_contract_news is set; renaming it here alone would turn that flag false for contract news.
constexpr NewsTheme THEMES[] = {
    {"FDA approval", "{} receives FDA approval for lead candidate", 0.55, 0.95, true},
    {"clinical trial", "{} reports positive topline results from Phase 2 clinical trial", 0.4, 0.9,
     true},
    {"merger", "{} enters definitive merger agreement", 0.3, 0.85, false},
    {"acquisition", "{} announces acquisition to expand product line", 0.2, 0.7, false},
    {"contract", "{} awarded multi-year government contract", 0.4, 0.85, false},
    {"partnership", "{} announces strategic partnership", 0.2, 0.7, false},
    {"earnings", "{} reports record quarterly revenue, raises guidance", 0.3, 0.8, false},
    {"offering", "{} prices underwritten public offering", -0.85, -0.3, false},
    {"reverse split", "{} announces 1-for-10 reverse stock split", -0.7, -0.2, false},
    {"delisting", "{} receives Nasdaq minimum bid price deficiency notice", -0.9, -0.4, false},
    {"short report", "Short seller report questions {} accounting", -0.95, -0.5, false},
};

constexpr std::string_view PROVIDERS[] = {"benzinga", "globenewswire", "businesswire", "prnewswire",
                                          "accesswire"};
constexpr std::string_view DATA_SOURCES[] = {"polygon", "alpaca", "iex"};
constexpr std::string_view SUBSCRIPTIONS[] = {"realtime", "premium", "standard"};
// A reversal alert asks for two to five different names from this list, so it needs at least five
// entries to fill the largest request.
constexpr std::string_view SIGNALS[] = {
    "rsi_divergence", "volume_climax", "vwap_rejection", "lower_high", "higher_low",
    "shooting_star",  "hammer",        "engulfing",      "macd_cross", "tape_slowdown",
};
constexpr std::string_view WATCHLISTS[] = {"premarket_gappers", "low_float_runners", "top_gainers",
                                           "news_movers", "halt_resumes"};
// The chosen shape is written twice in a squeeze's details, as the "shape" value and as the first
// word of the message, so these names are also seen as prose.
constexpr std::string_view SHAPES[] = {"symmetrical_triangle", "ascending_triangle",
                                       "descending_triangle", "pennant", "wedge"};
constexpr std::string_view STRONG[] = {
    "Volume 5x above average",
    "Clean break of premarket high",
    "Low float with high short interest",
    "Breaking news catalyst",
    "Strong relative strength vs sector",
    "Holding above VWAP",
};
constexpr std::string_view NEUTRAL[] = {
    "Moderate volume confirmation",
    "Price in mid-day range",
    "Sector showing mixed strength",
    "Spread within normal range",
};
constexpr std::string_view WEAK[] = {
    "Extended from VWAP",  "Low liquidity in last 5 minutes", "Failed breakout earlier today",
    "Wide bid-ask spread", "Recent dilution filing",
};

}  // namespace

// The span points at a constant array that lives as long as the program, as do the string literals
// its rows view. Callers may therefore keep the span or a row's text without copying it.
std::span<const SymbolProfile> symbol_universe() {
  return SYMBOLS;
}
std::span<const NewsTheme> news_themes() {
  return THEMES;
}
std::span<const std::string_view> news_providers() {
  return PROVIDERS;
}
std::span<const std::string_view> data_sources() {
  return DATA_SOURCES;
}
std::span<const std::string_view> subscription_types() {
  return SUBSCRIPTIONS;
}
// reversal_strength grades an alert by how many of these names it carries, not by which ones, so
// their order carries no rank.
std::span<const std::string_view> reversal_signal_names() {
  return SIGNALS;
}
std::span<const std::string_view> watchlist_sources() {
  return WATCHLISTS;
}
std::span<const std::string_view> squeeze_shapes() {
  return SHAPES;
}
std::span<const std::string_view> strong_reasons() {
  return STRONG;
}
std::span<const std::string_view> neutral_reasons() {
  return NEUTRAL;
}
std::span<const std::string_view> weak_reasons() {
  return WEAK;
}

}  // namespace orvane::sim

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The fixed material the generator draws from: a universe of small-cap names with their company
// facts, and the words that go into reasons, signals and news. The names are invented.
namespace orvane::sim {

struct SymbolProfile {
  std::string_view symbol;
  std::string_view company_name;
  std::string_view sector;
  std::string_view industry;
  std::string_view country;
  double base_price;
  std::int64_t float_shares;
  double shares_outstanding_factor;  // outstanding shares as a multiple of the float
};

std::span<const SymbolProfile> symbol_universe();

// Breaking-news keywords with headline templates; "{}" stands for the company name.
struct NewsTheme {
  std::string_view keyword;
  std::string_view headline;
  double sentiment_low;
  double sentiment_high;
  bool healthcare_only;  // drug approvals and trials
};

std::span<const NewsTheme> news_themes();
std::span<const std::string_view> news_providers();
std::span<const std::string_view> data_sources();
std::span<const std::string_view> subscription_types();
std::span<const std::string_view> reversal_signal_names();
std::span<const std::string_view> watchlist_sources();
std::span<const std::string_view> squeeze_shapes();

// Evaluation reasons: some fit every alert, some fit one tier best.
std::span<const std::string_view> strong_reasons();
std::span<const std::string_view> neutral_reasons();
std::span<const std::string_view> weak_reasons();

}  // namespace orvane::sim

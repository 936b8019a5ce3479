#pragma once

// What the table draws of one alert row. The row's texts came from a server or a broker, so they
// get in only through assign(), which makes them printable (each control character becomes
// U+FFFD, one code point for one, so widths and cuts are those of the text as sent). The line
// builders take a DrawnRow and never an AlertRow: no field reaches the terminal uncleaned, and a
// field added to the table has to come through here.

#include "model/alert_row.hpp"
#include "model/alert_types.hpp"
#include "model/time.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::display {

class DrawnRow {
 public:
  // Takes the texts of `row`, which must outlive every use of this object until the next assign.
  // Clean texts are viewed in place; only those with control characters are copied. The storage
  // is kept from row to row.
  void assign(const AlertRow& row);

  // Printable texts.
  std::string_view symbol() const { return text(SYMBOL); }
  std::string_view alert_type_code() const { return text(ALERT_TYPE_CODE); }
  std::string_view volume_display() const { return text(VOLUME_DISPLAY); }
  std::string_view tier_display() const { return text(TIER_DISPLAY); }
  std::optional<std::string_view> country() const { return optional_text(COUNTRY); }
  std::optional<std::string_view> float_display() const { return optional_text(FLOAT_DISPLAY); }
  std::optional<std::string_view> news_headline() const { return optional_text(NEWS_HEADLINE); }
  std::optional<std::string_view> company_name() const { return optional_text(COMPANY_NAME); }
  std::optional<std::string_view> sector() const { return optional_text(SECTOR); }
  std::optional<std::string_view> industry() const { return optional_text(INDUSTRY); }
  std::optional<std::string_view> data_source() const { return optional_text(DATA_SOURCE); }
  std::optional<std::string_view> market_cap() const { return optional_text(MARKET_CAP); }
  // The breaking-news keywords joined with ",", and that text's length in bytes as sent (the
  // NEWS column's cut counts bytes).
  std::string_view keywords() const { return text(KEYWORDS); }
  std::size_t keywords_bytes_sent() const { return keywords_bytes_sent_; }

  // Values the table formats itself.
  const LocalTime& timestamp() const { return row_->timestamp; }
  const std::optional<LocalTime>& bar_timestamp() const { return row_->bar_timestamp; }
  AlertType alert_type() const { return row_->alert_type; }
  QualityTier tier() const { return row_->tier; }
  double price() const { return row_->price; }
  double move_percent() const { return row_->move_percent; }
  double volume_ratio() const { return row_->volume_ratio; }
  const std::optional<UtcTime>& reverse_split_date() const { return row_->reverse_split_date; }
  bool has_breaking_news() const { return row_->has_breaking_news; }
  const std::optional<float>& news_sentiment() const { return row_->news_sentiment; }
  TradeRecommendation recommendation() const { return row_->recommendation; }
  double confidence_score() const { return row_->confidence_score; }
  const std::optional<double>& historical_win_rate() const { return row_->historical_win_rate; }
  const std::optional<std::int32_t>& sample_size() const { return row_->sample_size; }
  const std::optional<double>& short_percent() const { return row_->short_percent; }
  const std::optional<double>& move_from_close() const { return row_->move_from_close; }

 private:
  enum Field : std::size_t {
    SYMBOL,
    ALERT_TYPE_CODE,
    VOLUME_DISPLAY,
    TIER_DISPLAY,
    COUNTRY,
    FLOAT_DISPLAY,
    NEWS_HEADLINE,
    COMPANY_NAME,
    SECTOR,
    INDUSTRY,
    DATA_SOURCE,
    MARKET_CAP,
    KEYWORDS,
    FIELD_COUNT
  };

  void take(Field field, std::string_view sent);
  void take_optional(Field field, const std::optional<std::string>& sent);
  std::string_view text(Field field) const { return texts_[field].value_or(std::string_view()); }
  std::optional<std::string_view> optional_text(Field field) const { return texts_[field]; }

  const AlertRow* row_ = nullptr;
  std::array<std::optional<std::string_view>, FIELD_COUNT> texts_{};
  std::array<std::string, FIELD_COUNT> cleaned_;  // copies of the texts that had controls
  std::string joined_keywords_;
  std::size_t keywords_bytes_sent_ = 0;
};

}  // namespace orvane::display

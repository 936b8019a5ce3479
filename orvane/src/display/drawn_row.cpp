/*
 * Loads one alert row for drawing: assign() keeps a pointer to the row for its plain values and
 * passes its texts through take(), which stores a printable view in each field's slot.
 */
#include "display/drawn_row.hpp"

#include "util/outside_text.hpp"

namespace orvane::display {

void DrawnRow::take(Field field, std::string_view sent) {
  texts_[field] = outside_text::printable_view(sent, cleaned_[field]);
}

void DrawnRow::take_optional(Field field, const std::optional<std::string>& sent) {
  if (sent) {
    take(field, *sent);
  } else {
    // Without the reset, the previous row's text would still show for a field this row lacks.
    texts_[field].reset();
  }
}

void DrawnRow::assign(const AlertRow& row) {
  row_ = &row;
  take(SYMBOL, row.symbol);
  take(ALERT_TYPE_CODE, row.alert_type_code);
  take(VOLUME_DISPLAY, row.volume_display);
  take(TIER_DISPLAY, row.tier_display);
  take_optional(COUNTRY, row.country);
  take_optional(FLOAT_DISPLAY, row.float_display);
  take_optional(NEWS_HEADLINE, row.news_headline);
  take_optional(COMPANY_NAME, row.company_name);
  take_optional(SECTOR, row.sector);
  take_optional(INDUSTRY, row.industry);
  take_optional(DATA_SOURCE, row.data_source);
  take_optional(MARKET_CAP, row.market_cap_display);

  // The NEWS column draws keywords only for a row with breaking news.
  joined_keywords_.clear();
  if (row.has_breaking_news) {
    for (std::size_t i = 0; i < row.breaking_news_keywords.size(); ++i) {
      if (i > 0) joined_keywords_ += ',';
      joined_keywords_ += row.breaking_news_keywords[i];
    }
  }
  // Counted before cleaning, because a one-byte control character becomes the three bytes of
  // U+FFFD.
  keywords_bytes_sent_ = joined_keywords_.size();
  take(KEYWORDS, joined_keywords_);
}

}  // namespace orvane::display

/*
 * Turns arriving rows and news into changes of the table's state, and those into one redraw per
 * call or per batch. Rows the view's tier refuses become spares before a bell or notification is
 * owed for them. Changes to the list end in redraw_or_defer, which renders at once or leaves a
 * flag for end_batch. Bells are only counted on arrival and go out with the next render.
 */
#include "display/display.hpp"

#include <utility>

namespace orvane {

AlertDisplay::AlertDisplay(const DisplayConfig& config, DisplayOutput output)
    : table_(config), screen_(config, std::move(output)), audio_alerts_(config.audio_alerts) {}

void AlertDisplay::add_alert(RowHandle row) {
  if (!table_.admits(row->tier)) {
    table_.keep_spare(row);
    return;
  }
  if (audio_alerts_ && row->tier == QualityTier::A) ++bells_owed_;
  if (notifier_ != nullptr && (row->tier == QualityTier::A || table_.watched(row->symbol))) {
    // Must come before store, since the row is moved away there.
    notifier_->hold(*row);
  }
  store(std::move(row), false);
}

void AlertDisplay::restore_alert(RowHandle row) {
  if (!table_.admits(row->tier)) {
    table_.keep_spare(row);
    return;
  }
  store(std::move(row), true);
}

void AlertDisplay::store(RowHandle row, bool restored) {
  table_.store(std::move(row), restored);
  redraw_or_defer();
}

void AlertDisplay::apply_news(std::string_view symbol, std::string_view headline,
                              std::optional<std::string_view> latest_news_ts,
                              std::span<const std::string> keywords,
                              std::optional<float> sentiment) {
  if (table_.apply_news(symbol, headline, latest_news_ts, keywords, sentiment)) redraw_or_defer();
}

void AlertDisplay::begin_batch() {
  batching_ = true;
}

void AlertDisplay::end_batch() {
  batching_ = false;
  // The flag is cleared as it is read, so the next batch starts with no redraw owed.
  if (std::exchange(redraw_owed_, false)) render();
}

void AlertDisplay::redraw_or_defer() {
  if (batching_) {
    redraw_owed_ = true;
  } else {
    render();
  }
}

void AlertDisplay::render() {
  screen_.render(table_, std::exchange(bells_owed_, 0));
  // The card's first line stays within the card as now drawn, as a scroll leaves it.
  if (table_.card() != nullptr) table_.keep_card_top_within(screen_.card_last_top());
  if (notifier_ != nullptr) notifier_->send_due();
}

void AlertDisplay::close_card() {
  screen_.leave_card();
  table_.close_card();
}

void AlertDisplay::clear() {
  close_card();
  screen_.clear();
}

void AlertDisplay::resize(std::optional<TerminalSize> size) {
  screen_.resize(size);
  // Read after the screen's own resize, so that the page follows the new size.
  table_.set_page(screen_.shown_lines());
}

}  // namespace orvane

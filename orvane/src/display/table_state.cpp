/*
 * Holds the alert list, the view on it, the open card and the notice in memory. Rows are named by
 * serial numbers worked out from stored_, so an anchor or a selection keeps meaning the same alert
 * while new ones push it down the list. The methods that move the view refresh window_ with
 * select_rows first, because anchor_view clamps against the count found there. The card keeps its
 * own copy of a row, so changes to stored rows have to be applied to it separately.
 */
#include "display/table_state.hpp"

#include "display/symbol_list.hpp"

#include <algorithm>
#include <utility>

namespace orvane::display {

TableState::TableState(const DisplayConfig& config)
    : alerts_(static_cast<std::size_t>(config.max_alerts)),
      min_tier_(quality_tier_from_config(config.min_tier)),
      watchlist_(config.watchlist),
      loosest_admitted_(min_tier_),
      page_(config.display_lines) {
  view_.tier = min_tier_;
}

// stored_ rises even when the list keeps nothing, since serials are derived from it: after ten
// calls the newest row is serial 9. restored_ is a running streak, so one live row sets it back to
// 0.
void TableState::store(RowHandle row, bool restored) {
  restored_ = restored ? restored_ + 1 : 0;
  alerts_.push_front(std::move(row), [this](RowHandle& dropped) { keep_spare(dropped); });
  ++stored_;
}

void TableState::keep_spare(RowHandle& row) {
  spare_rows_.keep(std::move(row));
}

bool TableState::apply_news(std::string_view symbol, std::string_view headline,
                            std::optional<std::string_view> latest_news_ts,
                            std::span<const std::string> keywords, std::optional<float> sentiment) {
  const auto mark = [&](AlertRow& row) {
    row.has_breaking_news = true;
    row.news_headline.emplace(headline);
    if (latest_news_ts) {
      row.latest_news_ts.emplace(*latest_news_ts);
    } else {
      // Clears the time left by earlier news, which would otherwise stand beside the new headline.
      // The sentiment, by contrast, keeps its old value when none comes.
      row.latest_news_ts.reset();
    }
    row.breaking_news_keywords.assign(keywords.begin(), keywords.end());
    if (sentiment) row.news_sentiment = sentiment;
  };
  bool matched = false;
  for (AlertRow& row : alerts_) {
    if (row.symbol != symbol) continue;
    matched = true;
    mark(row);
  }
  if (card_ && card_->row.symbol == symbol) {
    matched = true;
    mark(card_->row);
  }
  return matched;
}

bool TableState::watched(std::string_view symbol) const {
  return !watchlist_.empty() && listed(symbol, watchlist_);
}

void TableState::set_view(TableView view) {
  // A greater tier value is a looser one. This mark never falls: after going from C back to A the
  // list may still hold C rows, and every_row_shown() must then stay false so that they are
  // filtered out.
  if (view.tier > loosest_admitted_) loosest_admitted_ = view.tier;
  view_ = std::move(view);
}

const ViewWindow& TableState::window() {
  select_rows(window_, *this);
  return window_;
}

void TableState::anchor_view(std::size_t first) {
  const std::uint64_t anchor = anchor_at(*this, window_, first);
  // The count is taken only when the pause begins, so moving about in a paused view does not
  // restart the number of new alerts.
  if (!view_.paused) {
    view_.paused = true;
    view_.stored_at_pause = stored_;
  }
  view_.anchor = anchor;
}

void TableState::move_view(std::size_t first) {
  select_rows(window_, *this);
  anchor_view(first);
}

void TableState::select_place(std::size_t place) {
  select_rows(window_, *this);
  if (window_.count == 0) return;
  place = std::min(place, window_.count - 1);
  // The view moves only as far as it must to keep the selected row on the screen (following, the
  // window's top is the newest row).
  std::size_t first = window_.first;
  // At least 1, because with a page of 0 the step below would put the top at place + 1, past the
  // selected row. With a page of 10 and the top at 5, place 15 moves the top to 6, showing 6 to
  // 15.
  const std::size_t lines = std::max<std::size_t>(page_, 1);
  if (place < first) first = place;
  if (place >= first + lines) first = place - lines + 1;
  anchor_view(first);
  view_.selected = serial_at_place(*this, place);
}

const AlertRow* TableState::row_at_place(std::size_t place) const {
  const auto serial = serial_at_place(*this, place);
  // Reverses the numbering: with 10 stored, serial 7 is at index 2.
  return serial ? &alerts_[static_cast<std::size_t>(stored_ - 1 - *serial)] : nullptr;
}

const AlertRow* TableState::newest_shown() const {
  return row_at_place(0);
}

const AlertRow* TableState::selected_row() {
  select_rows(window_, *this);
  return window_.selected_place ? row_at_place(*window_.selected_place) : nullptr;
}

const AlertRow* TableState::focused_row() {
  if (card_) return &card_->row;
  const AlertRow* row = selected_row();
  return row != nullptr ? row : newest_shown();
}

bool TableState::open_card() {
  if (card_) return true;
  select_rows(window_, *this);
  if (window_.count == 0) return false;
  std::optional<TableView> before;
  // Copied before select_place, which pauses the view and sets a selection.
  if (!window_.selected_place) before = view_;
  const std::size_t place = window_.selected_place.value_or(0);
  select_place(place);
  const AlertRow* row = row_at_place(place);
  if (row == nullptr || !view_.selected) return false;
  card_.emplace(OpenCard{*row, *view_.selected, 0, std::move(before)});
  return true;
}

void TableState::close_card() {
  if (!card_) return;
  if (card_->view_before) set_view(*std::move(card_->view_before));
  card_.reset();
}

void TableState::step_card(bool older) {
  if (!card_) return;
  select_rows(window_, *this);
  if (window_.count == 0 || !window_.selected_place) return;
  // A card whose alert the list has let go is older than every row kept: the oldest kept is the
  // next newer one, and there is no older.
  const std::size_t place = *window_.selected_place;
  std::size_t next = place;
  if (!card_alert_kept()) {
    if (older) return;
  } else if (older) {
    if (place + 1 >= window_.count) return;
    next = place + 1;
  } else {
    if (place == 0) return;
    next = place - 1;
  }
  select_place(next);
  const AlertRow* row = row_at_place(next);
  if (row == nullptr || !view_.selected) return;
  card_->row = *row;
  card_->serial = *view_.selected;
  card_->top = 0;
  // After a step the earlier view is dropped, so closing the card leaves the alert stepped to
  // selected.
  card_->view_before.reset();
}

void TableState::scroll_card(std::ptrdiff_t lines, std::size_t last_top) {
  if (!card_) return;
  // Clamped before the move as well as after it: with top 40 and last_top 20, one line up gives
  // 19, where a single clamp at the end would give 20.
  keep_card_top_within(last_top);
  // Signed arithmetic lets a move past the start go below zero and be clamped to 0; unsigned would
  // wrap round.
  const std::ptrdiff_t moved = std::clamp<std::ptrdiff_t>(
      static_cast<std::ptrdiff_t>(card_->top) + lines, 0, static_cast<std::ptrdiff_t>(last_top));
  card_->top = static_cast<std::size_t>(moved);
}

void TableState::keep_card_top_within(std::size_t last_top) {
  if (card_) card_->top = std::min(card_->top, last_top);
}

void TableState::show_notice(std::string text, std::chrono::steady_clock::time_point until) {
  notice_ = std::move(text);
  notice_until_ = until;
}

std::string_view TableState::notice() const {
  // Expiry is decided on reading, so an old notice stays stored but is no longer returned from
  // notice_until_ on.
  if (notice_.empty() || std::chrono::steady_clock::now() >= notice_until_) return {};
  return notice_;
}

}  // namespace orvane::display

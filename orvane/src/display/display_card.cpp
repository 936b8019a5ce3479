// The alert's card: AlertDisplay's members that open, step, scroll, draw and close it.
#include "display/alert_card.hpp"
#include "display/card_screen.hpp"
#include "display/display.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace orvane {
namespace {

constexpr char BELL = '\x07';

// The window when the terminal reports no size.
constexpr TerminalSize DEFAULT_CARD_WINDOW{100, 24};

constexpr std::string_view CARD_KEYS =
    "Esc back  \u2191\u2193 PgUp PgDn scroll  n/N older/newer  c copy  q quit";

}  // namespace

const AlertRow* AlertDisplay::focused_row() {
  if (card_) return &card_->row;
  const AlertRow* row = selected_row();
  return row != nullptr ? row : newest_shown();
}

bool AlertDisplay::open_card() {
  if (card_) return true;
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  if (window_.count == 0) return false;
  std::optional<display::TableView> before;
  if (!window_.selected_place) before = view_;
  const std::size_t place = window_.selected_place.value_or(0);
  select_place(place);
  const AlertRow* row = row_at_place(place);
  if (row == nullptr || !view_.selected) return false;
  card_.emplace(Card{*row, *view_.selected, 0, std::move(before), false});
  return true;
}

void AlertDisplay::close_card() {
  if (!card_) return;
  if (card_->on_screen) emit(display::LEAVE_ALTERNATE_SCREEN);
  if (card_->view_before) set_view(*std::move(card_->view_before));
  card_.reset();
}

void AlertDisplay::step_card(bool older) {
  if (!card_) return;
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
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
  card_->view_before.reset();
}

void AlertDisplay::scroll_card(std::ptrdiff_t lines) {
  if (!card_) return;
  const std::size_t last = display::last_card_top(card_lines_.size(), card_window());
  const auto top = static_cast<std::ptrdiff_t>(std::min(card_->top, last));
  const std::ptrdiff_t moved =
      std::clamp<std::ptrdiff_t>(top + lines, 0, static_cast<std::ptrdiff_t>(last));
  card_->top = static_cast<std::size_t>(moved);
}

std::size_t AlertDisplay::card_page() const {
  return display::card_page(card_window());
}

TerminalSize AlertDisplay::card_window() const {
  return size_.value_or(DEFAULT_CARD_WINDOW);
}

void AlertDisplay::render_card() {
  std::string& out = frame_;
  out.assign(std::exchange(bells_owed_, 0), BELL);
  if (!std::exchange(card_->on_screen, true)) out += display::ENTER_ALTERNATE_SCREEN;
  const TerminalSize window = card_window();
  display::build_card(card_lines_, card_->row, window.columns, {symbol_url_});
  card_->top = std::min(card_->top, display::last_card_top(card_lines_.size(), window));
  display::append_card_screen(out, card_lines_, card_->top, window, card_footer());
  on_screen_ = true;
  emit(out);
  if (notifier_ != nullptr) notifier_->send_due();
}

// " 3 of 20 - lines 1-23 of 41 - copied AQST - Esc back ... q quit ": where the alert stands
// among those the view shows, the lines in view when the card is longer than the window, the
// notice, and the keys.
std::string AlertDisplay::card_footer() {
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  std::string footer(" ");
  if (!card_alert_kept()) {
    footer += "no longer kept";
  } else if (window_.selected_place) {
    fmt::format_to(std::back_inserter(footer), "{} of {}", *window_.selected_place + 1,
                   window_.count);
  }
  const TerminalSize window = card_window();
  const std::size_t page = display::card_page(window);
  if (card_lines_.size() > page) {
    fmt::format_to(std::back_inserter(footer), " - lines {}-{} of {}", card_->top + 1,
                   std::min(card_->top + page, card_lines_.size()), card_lines_.size());
  }
  if (!notice_.empty() && std::chrono::steady_clock::now() < notice_until_) {
    footer += " - ";
    footer += notice_;
  }
  footer += " - ";
  footer += CARD_KEYS;
  footer += ' ';
  return footer;
}

}  // namespace orvane

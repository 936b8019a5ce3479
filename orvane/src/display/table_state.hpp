#pragma once

// TableState: the alert table as it stands, without a terminal: the stored rows, newest first, and
// their numbering; what the trader has asked of the table (the view, the row cursor, the open
// card); the status line's notice. AlertDisplay puts alerts and news into it, the keys change its
// view, and TableScreen draws it; nothing here writes.

#include "config/config.hpp"
#include "display/alert_list.hpp"
#include "display/table_view.hpp"
#include "model/alert_row.hpp"
#include "model/alert_types.hpp"
#include "model/spare_records.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

// The open card: a copy of its alert (it stays readable when the list lets the alert go), the
// alert's serial number, its first line shown (TableScreen keeps it within the card as drawn),
// and the view to go back to when the card was opened with nothing selected and nothing else was
// chosen since.
struct OpenCard {
  AlertRow row;
  std::uint64_t serial = 0;
  std::size_t top = 0;
  std::optional<TableView> view_before;
};

class TableState {
 public:
  // The list's capacity (max_alerts), the page (display_lines, until the screen says how many
  // fit), the tier the view starts from and the watchlist, from the merged configuration.
  explicit TableState(const DisplayConfig& config);

  // Whether a row of `tier` gets into the list: the view's tier (a looser view lets more in from
  // then on).
  bool admits(QualityTier tier) const { return tier <= view_.tier; }
  // Puts the row first and trims the list to max_alerts rows (0 keeps none); the row dropped (the
  // oldest, or the new one when it is not kept) goes to spare_rows(). A `restored` row (from an
  // earlier run's journal) adds to restored(); a live one sets it back to none.
  void store(RowHandle row, bool restored);
  void keep_spare(RowHandle& row);

  // Rows the list has let go, kept with their strings' storage for new alerts to be decoded or
  // converted over (the main loop gives them back to the feed over the alert channel's return
  // lane); at most MAX_SPARE_ROWS, the rest are freed.
  SpareRows& spare_rows() { return spare_rows_; }

  // Marks every stored row of `symbol` (all of them, shown or not) and the open card's alert with
  // the news: headline, time text (cleared when absent), keywords, and the sentiment when one is
  // given. False when no row matched.
  bool apply_news(std::string_view symbol, std::string_view headline,
                  std::optional<std::string_view> latest_news_ts,
                  std::span<const std::string> keywords, std::optional<float> sentiment);

  // The stored rows, newest first, and how many alerts were put into the list so far: the row at
  // index i is alert number stored() - 1 - i.
  const AlertList& alerts() const { return alerts_; }
  std::uint64_t stored() const { return stored_; }
  // Of the rows stored, those that came from a journal, until the first live one.
  std::uint64_t restored() const { return restored_; }
  const std::vector<std::string>& watchlist() const { return watchlist_; }
  // A symbol of the (non-empty) watchlist.
  bool watched(std::string_view symbol) const;
  QualityTier min_tier() const { return min_tier_; }
  // No stored row can fail the view's tests, so the view needs no walk over the list.
  bool every_row_shown() const {
    return view_.filter.empty() && !view_.watch_only && view_.tier >= loosest_admitted_;
  }
  // Rows one page of the view shows: display_lines, or fewer in a short window.
  std::size_t page() const { return page_; }
  void set_page(std::size_t rows) { page_ = rows; }

  // What the trader has asked of the table (keys change it; see table_view.hpp). A view with a
  // looser tier lets more rows in from then on.
  const TableView& view() const { return view_; }
  void set_view(TableView view);
  // Where the view stands now: its top row's place and the rows it can show.
  const ViewWindow& window();
  // Pauses the view with its top row at place `first` among the rows it can show (clamped so
  // that a whole page stays in view).
  void move_view(std::size_t first);
  // Puts the row cursor on the row at place `place` among those the view shows (clamped to the
  // oldest), pausing the view and moving it only as far as keeps that row on the screen.
  void select_place(std::size_t place);
  // The newest stored alert the view shows (its tier, filter and watchlist choice), whether it
  // is on the screen or not; none when the view shows none.
  const AlertRow* newest_shown() const;
  // The alert the row cursor is on; none without a selection (or with nothing shown).
  const AlertRow* selected_row();
  // The alert the copy key copies: the card's while it is open, else the selected one, else the
  // newest shown; none when the view shows none.
  const AlertRow* focused_row();

  // The alert's card: the selected alert (the newest shown when none is) is shown in place of the
  // table from the next redraw on. Alerts still arrive, count, ring and notify as in the table.
  // False, and nothing opens, when the view shows none.
  bool open_card();
  // Back to the table as it was: following again when it was and the trader did not step,
  // otherwise with the card's alert selected. (AlertDisplay::close_card also leaves the screen.)
  void close_card();
  const OpenCard* card() const { return card_ ? &*card_ : nullptr; }
  // The card's alert is still in the list (it may have been let go since the card opened).
  bool card_alert_kept() const { return card_->serial + alerts_.size() >= stored_; }
  // The next older (`older`) or newer alert the view shows, on the card from its first line.
  void step_card(bool older);
  // Moves the card's first line shown by `lines` (negative: up), from 0 to `last_top`.
  void scroll_card(std::ptrdiff_t lines, std::size_t last_top);
  // Brings the card's first line within a card whose last first line is now `last_top` (a resize
  // made it shorter), so that it does not jump back when the card grows again.
  void keep_card_top_within(std::size_t last_top);

  // A short notice ("copied AQST") for the status line or the card's footer until `until`; a new
  // notice replaces the one before.
  void show_notice(std::string text, std::chrono::steady_clock::time_point until);
  // The notice while it lasts, else empty.
  std::string_view notice() const;

 private:
  // The stored alert at place `place` among the rows the view shows; none past them.
  const AlertRow* row_at_place(std::size_t place) const;
  // Pauses the view (when it is not) with its top row at place `first`; `window_` as select_rows
  // left it.
  void anchor_view(std::size_t first);

  AlertList alerts_;
  SpareRows spare_rows_;
  QualityTier min_tier_;
  std::vector<std::string> watchlist_;
  TableView view_;
  QualityTier loosest_admitted_;  // the loosest tier any stored row was let in by
  std::uint64_t stored_ = 0;      // alerts put into the list so far
  std::uint64_t restored_ = 0;    // of them from a journal, until the first live one
  std::size_t page_;
  ViewWindow window_;  // reused for every look at the view
  std::optional<OpenCard> card_;
  std::string notice_;
  std::chrono::steady_clock::time_point notice_until_{};
};

}  // namespace orvane::display

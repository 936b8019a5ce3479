#pragma once

// AlertDisplay: the alert table on the terminal. It puts what arrives into the table's state
// (display::TableState: the list, the view, the card), decides what an alert is owed beside the
// redraw (the bell, a desktop notification), and has display::TableScreen draw the state, once
// per call or once per batch. All operations belong to one owner (the main task) and none of them
// fails: output errors are dropped by the sink.

#include "config/config.hpp"
#include "display/alert_list.hpp"
#include "display/alert_notifier.hpp"
#include "display/block_fit.hpp"
#include "display/display_output.hpp"
#include "display/table_layout.hpp"
#include "display/table_screen.hpp"
#include "display/table_state.hpp"
#include "feed/feed_notes.hpp"
#include "model/alert_row.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

class AlertDisplay {
 public:
  // Takes the settings from the merged configuration; draws nothing and allocates no room for
  // rows up front (the list grows as rows arrive).
  explicit AlertDisplay(const DisplayConfig& config, DisplayOutput output = {});

  // The title and legend on standard error, then the block's lines on standard output (see
  // TableScreen::print_header). Once, before the first render.
  void print_header() { screen_.print_header(); }

  // Drops a row below the view's tier without drawing. Otherwise rings the bell for tier A (when
  // audio alerts are on; the BEL goes out in the same write as the redraw, before the block),
  // hands a tier A or watchlist row to the notifier (when there is one),
  // puts the row first, trims the list to max_alerts rows (0 keeps none) and redraws. The row
  // dropped (the oldest, or the new one when it is not kept) goes to spare_rows().
  void add_alert(RowHandle row);
  // A row from an earlier run's journal: into the list like add_alert's, but with no bell and no
  // notification; the status line says how many rows came so until the first live alert.
  void restore_alert(RowHandle row);

  // The same for a row given by value, which is first put behind a handle of its own.
  void add_alert(AlertRow&& row) { add_alert(std::make_unique<AlertRow>(std::move(row))); }
  void add_alert(const AlertRow& row) { add_alert(std::make_unique<AlertRow>(row)); }

  // Rows the list has let go (see TableState::spare_rows).
  SpareRows& spare_rows() { return table_.spare_rows(); }

  // Marks every stored row of `symbol` with the news (see TableState::apply_news). Redraws once
  // when at least one row matched.
  void apply_news(std::string_view symbol, std::string_view headline,
                  std::optional<std::string_view> latest_news_ts,
                  std::span<const std::string> keywords, std::optional<float> sentiment);

  // Draws the table's state (the block, or the card while it is open); bells still owed go first,
  // in the same write. Then lets the notifier write what is due.
  void render();

  // Between these two, add_alert and apply_news change the list and owe their bells without
  // drawing; end_batch then redraws once if any of them would have redrawn. The screen left is
  // byte for byte the one the same calls leave one by one. Batches do not nest.
  void begin_batch();
  void end_batch();

  // Leaves the card, then blanks the block and leaves the cursor on its first line. Once, after
  // the last render.
  void clear();

  // The terminal the table is drawn in, or none when standard output is no terminal (see
  // TableScreen::resize); the view's page follows the rows that fit. Nothing is drawn until the
  // next render.
  void resize(std::optional<TerminalSize> size);

  // What the trader has asked of the table and the alerts it holds: keys change it, and nothing
  // is drawn until the next render.
  display::TableState& table() { return table_; }
  const display::TableState& table() const { return table_; }

  // The card's keys that need the screen as well as the state. Closing leaves the alternate
  // screen at once, in a write of its own, and goes back to the table (TableState::close_card).
  void close_card();
  // Moves the card's first line shown by `lines` (negative: up), within the card as last drawn.
  void scroll_card(std::ptrdiff_t lines) { table_.scroll_card(lines, screen_.card_last_top()); }
  // Card lines one page scrolls by.
  std::size_t card_page() const { return screen_.card_page(); }

  // What the feed's side tells the status line; the notes must outlive the display.
  void watch_feed(const FeedNotes* notes) { screen_.watch_feed(notes); }

  // Where tier A and watchlist alerts go for desktop notifications; each render() ends by letting
  // the notifier write what is due, after the redraw's own write. The notifier must outlive the
  // display.
  void notify_with(AlertNotifier* notifier) { notifier_ = notifier; }

  // Alerts drawn at most: display_lines, or fewer when the block does not fit the terminal.
  std::size_t shown_lines() const { return screen_.shown_lines(); }
  std::size_t display_lines() const { return screen_.display_lines(); }

  // The stored rows, newest first.
  const AlertList& alerts() const { return table_.alerts(); }

  // The columns drawn and the frame's width, for the terminal's width (see table_layout.hpp).
  const display::TableLayout& layout() const { return screen_.layout(); }

  // Lines of the block: the table lines (one or two per drawn alert) plus four.
  std::size_t block_height() const { return screen_.block_height(); }

 private:
  void store(RowHandle row, bool restored);
  void redraw_or_defer();

  display::TableState table_;
  display::TableScreen screen_;
  bool audio_alerts_;
  AlertNotifier* notifier_ = nullptr;
  bool batching_ = false;
  bool redraw_owed_ = false;
  std::size_t bells_owed_ = 0;
};

// Draws once for everything shown while it lives.
class BatchedRedraw {
 public:
  explicit BatchedRedraw(AlertDisplay& display) : display_(display) { display_.begin_batch(); }
  ~BatchedRedraw() { display_.end_batch(); }
  BatchedRedraw(const BatchedRedraw&) = delete;
  BatchedRedraw& operator=(const BatchedRedraw&) = delete;

 private:
  AlertDisplay& display_;
};

}  // namespace orvane

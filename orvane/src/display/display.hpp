#pragma once

// AlertDisplay: the alert list and the in-place redraw of the framed table.
//
// The display occupies a fixed block of terminal lines (block_height()) below the title and
// legend. print_header() writes the legend to standard error and reserves the block on standard
// output; every render() moves the cursor up by the block height and redraws the whole block in
// a single write; clear() blanks the block at exit. All operations belong to one owner (the main
// task) and none of them fails: output errors are dropped by the sink.
//
// The terminal's size is a parameter (resize()): in a window too short for the whole block fewer
// alerts are drawn, and in one narrower than a line the line is cut at the edge, so that moving up
// by the block's height always lands on its first line. With no size known, or room for all of
// it, the block is drawn whole.

#include "config/config.hpp"
#include "display/alert_list.hpp"
#include "display/block_fit.hpp"
#include "display/display_output.hpp"
#include "display/drawn_row.hpp"
#include "display/table_layout.hpp"
#include "display/table_view.hpp"
#include "feed/feed_notes.hpp"
#include "model/alert_row.hpp"
#include "model/alert_types.hpp"
#include "model/spare_records.hpp"
#include "notify/desktop_notifier.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Where a display writes and which clock its status line reads. The default writes to
// descriptors 1 and 2 and reads the system clock in the local zone. The sinks must outlive the
// display.
struct DisplayOutput {
  OutputSink* out = &standard_output_sink();
  OutputSink* err = &standard_error_sink();
  LocalClock clock = local_now;
};

class AlertDisplay {
 public:
  // Takes the settings from the merged configuration; draws nothing and allocates no room for
  // rows up front (the list grows as rows arrive).
  explicit AlertDisplay(const DisplayConfig& config, DisplayOutput output = {});

  // The title and legend on standard error, then block_height() newlines on standard output so
  // that the block exists and the cursor stands below it. Once, before the first render.
  void print_header();

  // Drops a row below the minimum tier without drawing. Otherwise rings the bell for tier A (when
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

  // Rows the list has let go, kept with their strings' storage for new alerts to be decoded or
  // converted over (the main loop gives them back to the feed over the alert channel's return
  // lane); at most MAX_SPARE_ROWS, the rest are freed.
  SpareRows& spare_rows() { return spare_rows_; }

  // Marks every stored row of `symbol` (all of them, drawn or not) with the news: headline, time
  // text (cleared when absent), keywords, and the sentiment when one is given. Redraws once when
  // at least one row matched.
  void apply_news(std::string_view symbol, std::string_view headline,
                  std::optional<std::string_view> latest_news_ts,
                  std::span<const std::string> keywords, std::optional<float> sentiment);

  // Redraws the whole block in place, ending with the status border; bells still owed go first,
  // in the same write.
  void render();

  // Between these two, add_alert and apply_news change the list and owe their bells without
  // drawing; end_batch then redraws once if any of them would have redrawn. The screen left is
  // byte for byte the one the same calls leave one by one. Batches do not nest.
  void begin_batch();
  void end_batch();

  // Blanks the block and leaves the cursor on its first line. Once, after the last render.
  void clear();

  // The terminal the block is drawn in, or none when standard output is no terminal. Before
  // print_header it only sets the height of the block to come. Once a block is on the screen, a
  // change of size makes the next render draw the block from the top line of the window and blank
  // the rest of it, so no piece of the old block stays and nothing scrolls.
  void resize(std::optional<TerminalSize> size);

  // What the trader has asked of the table (keys change it; see table_view.hpp). A view with a
  // looser tier lets more rows in from then on. Nothing is drawn until the next render.
  const display::TableView& view() const { return view_; }
  void set_view(display::TableView view);
  // Where the view stands now: its top row's place and the rows it can show.
  const display::ViewWindow& window();
  // Pauses the view with its top row at place `first` among the rows it can show (clamped so
  // that a whole page stays in view).
  void move_view(std::size_t first);
  // Puts the row cursor on the row at place `place` among those the view shows (clamped to the
  // oldest), pausing the view and moving it only as far as keeps that row on the screen.
  void select_place(std::size_t place);
  const std::vector<std::string>& watchlist() const { return watchlist_; }
  // The newest stored alert the view shows (its tier, filter and watchlist choice), whether it
  // is on the screen or not; none when the view shows none.
  const AlertRow* newest_shown() const;
  // The alert the row cursor is on; none without a selection (or with nothing shown).
  const AlertRow* selected_row();
  // The alert the copy key copies: the card's while it is open, else the selected one, else the
  // newest shown; none when the view shows none.
  const AlertRow* focused_row();

  // The alert's card: from the next render on, the selected alert (the newest shown when none
  // is) fills the terminal's alternate screen in place of the table. Alerts still arrive,
  // count, ring and notify as in the table. False, and nothing opens, when the view shows none.
  bool open_card();
  // Leaves the alternate screen, back to the table as it was: following again when it was and
  // the trader did not step, otherwise with the card's alert selected. Draws nothing more.
  void close_card();
  bool card_open() const { return card_.has_value(); }
  // The next older (`older`) or newer alert the view shows, on the card from its first line.
  void step_card(bool older);
  // Moves the card's first line shown by `lines` (negative: up), within the card's length.
  void scroll_card(std::ptrdiff_t lines);
  // Card lines one page scrolls by.
  std::size_t card_page() const;

  // A short notice ("copied AQST") in the status line's view part until `until`; the redraw
  // after that leaves it out. A new notice replaces the one before.
  void show_notice(std::string text, std::chrono::steady_clock::time_point until);

  // What the feed's side tells the status line ("journal stopped", "replay finished"); the notes
  // must outlive the display.
  void watch_feed(const FeedNotes* notes) { notes_ = notes; }

  // Where tier A and watchlist alerts go for desktop notifications; each render() ends by letting
  // the notifier write what is due, after the redraw's own write. The notifier must outlive the
  // display.
  void notify_with(notify::DesktopNotifier* notifier) { notifier_ = notifier; }

  // Alerts drawn at most: display_lines, or fewer when the block does not fit the terminal.
  std::size_t shown_lines() const { return shown_lines_; }
  std::size_t display_lines() const { return display_lines_; }

  // The stored rows, newest first.
  const AlertList& alerts() const { return alerts_; }

  // The columns drawn and the frame's width, for the terminal's width (see table_layout.hpp).
  const display::TableLayout& layout() const { return layout_; }

  // Lines of the block: the table lines (one or two per drawn alert) plus four.
  std::size_t block_height() const { return table_lines() + FRAME_LINES; }

 private:
  std::size_t table_lines() const { return shown_lines_ << static_cast<unsigned>(mode_); }
  std::size_t lines_per_alert() const { return std::size_t{1} << static_cast<unsigned>(mode_); }
  bool admits(QualityTier tier) const { return tier <= view_.tier; }
  // No stored row can fail the view's tests, so the view needs no walk over the list.
  bool every_row_shown() const {
    return view_.filter.empty() && !view_.watch_only && view_.tier >= loosest_admitted_;
  }
  // The stored alert at place `place` among the rows the view shows; none past them.
  const AlertRow* row_at_place(std::size_t place) const;
  void append_rows(std::string& out);
  void append_help(std::string& out);
  void append_status(std::string& out);
  void append_feed_notes(std::string& parts) const;
  void emit(std::string_view bytes);
  void redraw_or_defer();

  void keep_spare(RowHandle& row);
  void store(RowHandle row);
  void lay_out();
  void render_card();
  // The card's alert is still in the list (it may have been let go since the card opened).
  bool card_alert_kept() const { return card_->serial + alerts_.size() >= stored_; }
  std::string card_footer();
  TerminalSize card_window() const;

  // The open card: a copy of its alert (it stays readable when the list lets the alert go), the
  // alert's serial number, its first line shown, and the view to go back to when the card was
  // opened with nothing selected and nothing else was chosen since.
  struct Card {
    AlertRow row;
    std::uint64_t serial = 0;
    std::size_t top = 0;
    std::optional<display::TableView> view_before;
    bool on_screen = false;  // the alternate screen is entered
  };

  AlertList alerts_;
  SpareRows spare_rows_;
  std::size_t display_lines_;
  bool audio_alerts_;
  DisplayMode mode_;
  QualityTier min_tier_;
  std::vector<std::string> watchlist_;
  display::TableView view_;
  QualityTier loosest_admitted_;  // the loosest tier any stored row was let in by
  std::uint64_t stored_ = 0;      // alerts put into the list so far
  std::uint64_t restored_ = 0;    // of them from a journal, until the first live one
  display::ViewWindow window_;    // reused for every redraw
  std::string view_text_;         // the view's part of the status, reused
  std::string ending_;            // the count, mode and version of the status, reused
  const FeedNotes* notes_ = nullptr;
  std::string notice_;
  std::chrono::steady_clock::time_point notice_until_{};
  notify::DesktopNotifier* notifier_ = nullptr;
  std::string symbol_url_;
  std::optional<Card> card_;
  std::vector<std::string> card_lines_;  // the card as last drawn
  DisplayOutput output_;
  std::optional<TerminalSize> size_;
  std::vector<TableColumn> chosen_columns_;
  display::TableLayout layout_;
  std::string top_border_;     // of the layout, made when it changes
  std::string column_titles_;  // likewise
  std::size_t shown_lines_;
  bool on_screen_ = false;  // print_header or render has put a block on the screen
  // The window changed size since the block was drawn. The terminal may have rewrapped the old
  // lines, pushed some into its scrollback or pulled some back from it, so the block's old place
  // is lost: the next redraw starts at the window's top and blanks everything below the block.
  bool redraw_from_top_ = false;
  bool batching_ = false;
  bool redraw_owed_ = false;
  std::size_t bells_owed_ = 0;
  std::string frame_;            // reused for every redraw
  std::string scratch_;          // reused for pieces of a line
  display::DrawnRow drawn_row_;  // the row being drawn, its texts made printable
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

#pragma once

// TableScreen: the drawing of a TableState. The table occupies a fixed block of terminal lines
// (block_height()) below the title and legend: print_header() writes the legend to standard error
// and reserves the block on standard output; every render() moves the cursor up by the block
// height and redraws the whole block in a single write; clear() blanks the block at exit. While
// the table's card is open, render() draws the card on the terminal's alternate screen instead.
// All of it belongs to one owner (the main task) and none of it fails: output errors are dropped
// by the sink.
//
// The terminal's size is a parameter (resize()): in a window too short for the whole block fewer
// alerts are drawn, and in one narrower than a line the line is cut at the edge, so that moving up
// by the block's height always lands on its first line. With no size known, or room for all of
// it, the block is drawn whole.

#include "config/config.hpp"
#include "display/block_fit.hpp"
#include "display/display_output.hpp"
#include "display/drawn_row.hpp"
#include "display/table_layout.hpp"
#include "display/table_state.hpp"
#include "display/table_view.hpp"
#include "feed/feed_notes.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

class TableScreen {
 public:
  // The block's lines, the mode, the columns and the card's symbol link from the merged
  // configuration; draws nothing.
  TableScreen(const DisplayConfig& config, DisplayOutput output);

  // The title and legend on standard error, then block_height() newlines on standard output so
  // that the block exists and the cursor stands below it. Once, before the first render.
  void print_header();

  // Redraws the whole block in place, ending with the status border, or the card when `table`
  // has one open; `bells` BEL characters go first, in the same write.
  void render(const TableState& table, std::size_t bells);

  // Leaves the alternate screen when a card is drawn on it, in a write of its own; the next render
  // draws the table where it was.
  void leave_card();

  // Blanks the block and leaves the cursor on its first line. Once, after the last render and
  // after leave_card.
  void clear();

  // The terminal the block is drawn in, or none when standard output is no terminal. Before
  // print_header it only sets the height of the block to come. Once a block is on the screen, a
  // change of size makes the next render draw the block from the top line of the window and blank
  // the rest of it, so no piece of the old block stays and nothing scrolls.
  void resize(std::optional<TerminalSize> size);

  // What the feed's side tells the status line ("journal stopped", "replay finished"); the notes
  // must outlive the screen.
  void watch_feed(const FeedNotes* notes) { notes_ = notes; }

  // Alerts drawn at most: display_lines, or fewer when the block does not fit the terminal.
  std::size_t shown_lines() const { return shown_lines_; }
  std::size_t display_lines() const { return display_lines_; }

  // The columns drawn and the frame's width, for the terminal's width (see table_layout.hpp).
  const TableLayout& layout() const { return layout_; }

  // Lines of the block: the table lines (one or two per drawn alert) plus four.
  std::size_t block_height() const { return table_lines() + FRAME_LINES; }

  // Card lines one page scrolls by, and the highest first line of the card as last drawn that
  // still fills the page.
  std::size_t card_page() const;
  std::size_t card_last_top() const;

 private:
  std::size_t table_lines() const { return shown_lines_ << static_cast<unsigned>(mode_); }
  std::size_t lines_per_alert() const { return std::size_t{1} << static_cast<unsigned>(mode_); }
  void append_rows(std::string& out, const TableState& table);
  void append_help(std::string& out);
  void append_status(std::string& out, const TableState& table);
  void append_feed_notes(std::string& parts, const TableState& table) const;
  void emit(std::string_view bytes);
  void lay_out();
  void render_card(const TableState& table, std::size_t bells);
  std::string card_footer(const TableState& table, std::size_t top);
  TerminalSize card_window() const;

  std::size_t display_lines_;
  DisplayMode mode_;
  std::string symbol_url_;
  DisplayOutput output_;
  std::optional<TerminalSize> size_;
  std::vector<TableColumn> chosen_columns_;
  TableLayout layout_;
  std::string top_border_;     // of the layout, made when it changes
  std::string column_titles_;  // likewise
  std::size_t shown_lines_;
  const FeedNotes* notes_ = nullptr;
  bool on_screen_ = false;  // print_header or render has put a block on the screen
  // The window changed size since the block was drawn. The terminal may have rewrapped the old
  // lines, pushed some into its scrollback or pulled some back from it, so the block's old place
  // is lost: the next redraw starts at the window's top and blanks everything below the block.
  bool redraw_from_top_ = false;
  bool card_on_screen_ = false;          // the alternate screen is entered for the card
  std::vector<std::string> card_lines_;  // the card as last drawn
  ViewWindow window_;                    // reused for every redraw
  std::string view_text_;                // the view's part of the status, reused
  std::string ending_;                   // the count, mode and version of the status, reused
  std::string frame_;                    // reused for every redraw
  std::string scratch_;                  // reused for pieces of a line
  DrawnRow drawn_row_;                   // the row being drawn, its texts made printable
};

}  // namespace orvane::display

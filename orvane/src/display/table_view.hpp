#pragma once

// What the trader has asked of the table, as a plain value: paused and where, the symbols and
// tier shown, the watchlist only, the key list, a filter being typed. The renderer takes it beside
// the terminal's size and the clock; keys change it and never draw. The default value (following,
// nothing narrowed) draws the table as it always was.

#include "display/alert_list.hpp"
#include "model/alert_types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::display {

struct TableView {
  bool paused = false;
  // While paused: the serial number of the alert the top row is anchored to (alerts are numbered
  // from 0 as they are stored), and how many alerts had been stored when the pause began.
  std::uint64_t anchor = 0;
  std::uint64_t stored_at_pause = 0;
  // The selected alert's serial number, while the row cursor is on one (the view is then
  // paused). An alert the list has let go stands for the oldest kept; one the view hides, for the
  // next older one it shows.
  std::optional<std::uint64_t> selected;
  std::vector<std::string> filter;    // symbol prefixes; empty: every symbol
  QualityTier tier = QualityTier::C;  // the lowest tier added and shown
  bool watch_only = false;
  bool help = false;
  std::optional<std::string> prompt;  // the filter being typed, while the prompt is open
};

// The tier after `tier` in the order the tier key goes through: C, B, A, then C again.
QualityTier next_tier(QualityTier tier);

// Whether `row` passes the view's tier, filter and watchlist-only choice.
bool view_shows(const TableView& view, const AlertRow& row,
                const std::vector<std::string>& watchlist);

// Where the view stands in the list: the rows to draw and their place among those it can show.
struct ViewWindow {
  std::size_t first = 0;          // place of the top row among the rows shown (0: the newest)
  std::size_t count = 0;          // rows the view can show in all
  std::vector<std::size_t> rows;  // list indices of the rows drawn, newest first
  // Place of the selected row among the rows shown, when the view has a selection and shows a row.
  std::optional<std::size_t> selected_place;
};

class TableState;

// Where `table`'s view stands in its list, for a page of table.page() rows. Paused, the top row is
// the anchored alert, or the oldest rows kept once the list no longer holds enough below it;
// following, the newest.
void select_rows(ViewWindow& window, const TableState& table);

// The serial number a paused view is anchored to for its top row to be at place `first` among
// the rows it can show (clamped so that a full page stays in view): that row's, or, with no row
// there, table.stored() (the newest alert to come is the top). Uses `window` as select_rows left
// it.
std::uint64_t anchor_at(const TableState& table, const ViewWindow& window, std::size_t first);

// The serial number of the row at place `place` among the rows the view shows; none past them.
std::optional<std::uint64_t> serial_at_place(const TableState& table, std::size_t place);

// The view's part of the status line, into `parts` (emptied first; it stays empty for the default
// view): "paused, 37 new, 11-13 of 1000", the filter, the tier and the watchlist-only choice,
// joined with ", ".
void view_status(std::string& parts, const TableView& view, const ViewWindow& window,
                 std::uint64_t stored, QualityTier configured_tier);

// The lines of the key list, and the one-line form for a block too small for them.
const std::vector<std::string_view>& help_lines();
inline constexpr std::string_view HELP_LINE =
    "keys: p pause  \u2191\u2193 select  g/G newest/oldest  Enter card  / filter  t tier  "
    "w watch  c copy  q quit";

}  // namespace orvane::display

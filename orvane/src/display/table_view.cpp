/*
 * Works out which stored rows a view shows, where its top and selection fall among them, and the
 * status text that describes this. Positions come in two kinds: a place counts only the rows
 * shown, a list index counts all rows. While every row is shown the two are equal and the walk
 * over the list is skipped; otherwise view_shows decides row by row. Both routes have to agree on
 * places, since select_rows fills the window and serial_at_place later turns a place from it into
 * a serial number.
 */
#include "display/table_view.hpp"

#include "display/symbol_list.hpp"
#include "display/table_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace orvane::display {
namespace {

// Serial number of the row at list index `index`.
std::uint64_t serial_of(std::uint64_t stored, std::size_t index) {
  // Needs index < stored, or the unsigned subtraction wraps. With 10 stored, index 0 is serial 9
  // and index 9 is serial 0.
  return stored - 1 - index;
}

std::string_view tier_text(QualityTier tier) {
  switch (tier) {
    case QualityTier::A:
      return "tier A";
    case QualityTier::B:
      return "tiers A-B";
    case QualityTier::C:
      break;
  }
  return "tiers A-C";
}

}  // namespace

QualityTier next_tier(QualityTier tier) {
  switch (tier) {
    case QualityTier::C:
      return QualityTier::B;
    case QualityTier::B:
      return QualityTier::A;
    case QualityTier::A:
      break;
  }
  return QualityTier::C;
}

bool view_shows(const TableView& view, const AlertRow& row,
                const std::vector<std::string>& watchlist) {
  // A greater value is a lower tier, so a view at B drops C rows and keeps A and B.
  if (row.tier > view.tier) return false;
  if (!view.filter.empty() && !starts_with_any(row.symbol, view.filter)) return false;
  return !view.watch_only || listed(row.symbol, watchlist);
}

void select_rows(ViewWindow& window, const TableState& table) {
  const AlertList& list = table.alerts();
  const std::uint64_t stored = table.stored();
  const TableView& view = table.view();
  const std::vector<std::string>& watchlist = table.watchlist();
  const std::size_t lines = table.page();
  window.rows.clear();
  window.first = 0;
  window.selected_place.reset();
  // The selected row's place: the rows shown newer than the selected alert, as far as the oldest.
  const auto place_selected = [&](std::size_t newer_than_selected) {
    if (view.selected && window.count > 0) {
      window.selected_place = std::min(newer_than_selected, window.count - 1);
    }
  };
  if (table.every_row_shown()) {
    window.count = list.size();
    if (view.selected) {
      // The distance is capped in 64 bits before it is narrowed. With 100 stored, 50 kept and
      // serial 20 selected, 79 becomes 50 here and then place 49, the oldest row.
      place_selected(static_cast<std::size_t>(
          std::min<std::uint64_t>(stored - 1 - *view.selected, list.size())));
    }
    // An anchor equal to stored stands for an alert yet to come; the subtraction would wrap, so
    // the top stays at 0 until that alert is stored.
    if (view.paused && view.anchor < stored) {
      const std::uint64_t newer = stored - 1 - view.anchor;
      window.first = static_cast<std::size_t>(std::min<std::uint64_t>(newer, list.size()));
    }
    // The highest top that still fills the page: 25 rows on 10 lines give 15. A list shorter than
    // the page gives 0 instead of wrapping.
    const std::size_t last_page = window.count > lines ? window.count - lines : 0;
    window.first = std::min(window.first, last_page);
    const std::size_t end = std::min(window.count, window.first + lines);
    for (std::size_t i = window.first; i < end; ++i) window.rows.push_back(i);
    return;
  }
  // Count the rows shown newer than the anchor, then all of them; the drawn ones are found in a
  // second walk once the top is known.
  std::size_t newer = 0;
  std::size_t newer_than_selected = 0;
  window.count = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!view_shows(view, list[i], watchlist)) continue;
    // Comparing serials works even when the view hides the anchored row. With serials 9, 7, 6 and
    // 3 shown and the anchor at 4, newer is 3, so the top is serial 3, the next older one shown.
    if (view.paused && serial_of(stored, i) > view.anchor) ++newer;
    if (view.selected && serial_of(stored, i) > *view.selected) ++newer_than_selected;
    ++window.count;
  }
  place_selected(newer_than_selected);
  const std::size_t last_page = window.count > lines ? window.count - lines : 0;
  window.first = std::min(view.paused ? newer : 0, last_page);
  std::size_t place = 0;
  for (std::size_t i = 0; i < list.size() && window.rows.size() < lines; ++i) {
    if (!view_shows(view, list[i], watchlist)) continue;
    // place advances for each row shown, drawn or not, so the first window.first of them are
    // passed over. The loop ends once the page is full.
    if (place++ >= window.first) window.rows.push_back(i);
  }
}

std::optional<std::uint64_t> serial_at_place(const TableState& table, std::size_t place) {
  const AlertList& list = table.alerts();
  if (table.every_row_shown()) {
    if (place < list.size()) return serial_of(table.stored(), place);
    return std::nullopt;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!view_shows(table.view(), list[i], table.watchlist())) continue;
    // Counts shown rows only: if indices 0, 2 and 5 pass, place 2 gives the serial of index 5.
    if (at++ == place) return serial_of(table.stored(), i);
  }
  return std::nullopt;
}

std::uint64_t anchor_at(const TableState& table, const ViewWindow& window, std::size_t first) {
  const std::size_t lines = table.page();
  const std::size_t last_page = window.count > lines ? window.count - lines : 0;
  first = std::min(first, last_page);
  // No row to anchor to: the newest alert to come is the top.
  return serial_at_place(table, first).value_or(table.stored());
}

void view_status(std::string& parts, const TableView& view, const ViewWindow& window,
                 std::uint64_t stored, QualityTier configured_tier) {
  parts.clear();
  const auto add = [&parts](std::string_view part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  if (view.paused) {
    auto out = std::back_inserter(parts);
    // The min keeps the difference from wrapping if the count at the pause were ever above stored.
    fmt::format_to(out, "paused, {} new, ", stored - std::min(stored, view.stored_at_pause));
    // Without drawn rows the range form would read "1-0", so a plain 0 is written. Otherwise 1 is
    // added because places count from 0: first 10 with 3 rows reads "11-13".
    if (window.rows.empty()) {
      fmt::format_to(out, "0 of {}", window.count);
    } else {
      fmt::format_to(out, "{}-{} of {}", window.first + 1, window.first + window.rows.size(),
                     window.count);
    }
  }
  if (!view.filter.empty()) {
    // Only the label goes through add; the prefixes follow with bare commas, so the filter stays
    // one part, as in "filter AB,CD".
    add("filter ");
    for (std::size_t i = 0; i < view.filter.size(); ++i) {
      if (i > 0) parts += ',';
      parts += view.filter[i];
    }
  }
  // Measured against the configured tier, not a fixed one, so a view still at its starting tier
  // adds nothing.
  if (view.tier != configured_tier) add(tier_text(view.tier));
  if (view.watch_only) add("watchlist");
}

const std::vector<std::string_view>& help_lines() {
  // Built on the first call and kept until the program ends, so callers may hold the reference;
  // the views point at string literals.
  static const std::vector<std::string_view> lines = {
      "Keys (any key closes this list)",
      "  p, Space         pause / resume",
      "  Up, k / Down, j  select the row above / below (pauses)",
      "  PgUp / PgDn      the selection a page up / down",
      "  Home, g          the newest alerts, following again",
      "  End, G           select the oldest alert kept",
      "  /                filter by symbols: comma-separated prefixes, Enter applies",
      "  t                lowest tier shown: C, B, A in turn",
      "  w                watchlist only",
      "  c                copy the selected (or newest) alert's symbol",
      "  Enter, i         the alert's card: n/N older/newer, Esc back",
      "  Ctrl+L           draw the table again",
      "  q, Esc, Ctrl+C   quit",
  };
  return lines;
}

}  // namespace orvane::display

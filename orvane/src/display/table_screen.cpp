#include "display/table_screen.hpp"

#include "display/alert_card.hpp"
#include "display/card_screen.hpp"
#include "display/display_rows.hpp"
#include "display/text.hpp"
#include "version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace orvane::display {
namespace {

constexpr char BELL = '\x07';

// The key list takes the block's table lines when there are at least this many; a smaller block
// shows it in one line of the bottom border.
constexpr std::size_t HELP_LINES_AT_LEAST = 3;

struct LegendEntry {
  std::string bytes;
  std::size_t width;
};

// One entry: the key in its colour, then its text; the width is counted in code points.
LegendEntry legend_entry(std::string_view colour, std::string_view key, std::string_view legend) {
  return {fmt::format("{}{}{} {}", colour, key, RESET, legend),
          text::code_points(key) + 1 + text::code_points(legend)};
}

// One group of the legend: its entries after two blanks each, as many on a line as `width` holds
// (all on one without a width); a line breaks between entries, never inside one.
void append_legend_group(std::string& text, const std::vector<LegendEntry>& entries,
                         std::optional<std::size_t> width) {
  constexpr std::string_view GAP = "  ";
  std::size_t line = 0;
  for (const LegendEntry& entry : entries) {
    if (line > 0 && width && line + GAP.size() + entry.width > *width) {
      text += '\n';
      line = 0;
    }
    text += GAP;
    text += entry.bytes;
    line += GAP.size() + entry.width;
  }
  text += '\n';
}

// The legend pairs each code letter with its type's colour; the texts come from the type table.
std::string legend_text(std::optional<std::size_t> width) {
  std::string text;
  fmt::format_to(std::back_inserter(text), "{}Orvane{}\n", BOLD, RESET);
  fmt::format_to(std::back_inserter(text), "{}Monitoring: tessaline.alerts.evaluated{}\n", DIM,
                 RESET);
  text += "\n";
  fmt::format_to(std::back_inserter(text), "{}Alert Types:{}\n", DIM, RESET);
  std::vector<LegendEntry> entries;
  for (const AlertTypeInfo& type : ALERT_TYPES) {
    entries.push_back(legend_entry(type.colour, type.code, type.legend));
  }
  append_legend_group(text, entries, width);
  text += "\n";
  fmt::format_to(std::back_inserter(text), "{}Quality Tiers:{}\n", DIM, RESET);
  entries.clear();
  for (const QualityTierInfo& tier : QUALITY_TIERS) {
    entries.push_back(legend_entry(tier.colour, tier.letter, tier.legend));
  }
  append_legend_group(text, entries, width);
  text += "\n";
  fmt::format_to(std::back_inserter(text), "{}Columns:{}\n", DIM, RESET);
  text += "  RS = Reverse Split Date (if recent)\n";
  text += "  NEWS = Breaking News Keywords\n";
  text += "\n";
  return text;
}

// The window when the terminal reports no size.
constexpr TerminalSize DEFAULT_CARD_WINDOW{100, 24};

constexpr std::string_view CARD_KEYS =
    "Esc back  \u2191\u2193 PgUp PgDn scroll  n/N older/newer  c copy  q quit";

}  // namespace

TableScreen::TableScreen(const DisplayConfig& config, DisplayOutput output)
    : display_lines_(config.display_lines),
      mode_(config.display_mode),
      symbol_url_(config.symbol_url),
      output_(std::move(output)),
      chosen_columns_(config.columns),
      shown_lines_(display_lines_) {
  lay_out();
}

void TableScreen::lay_out() {
  TableLayout layout =
      table_layout(chosen_columns_, size_ ? std::optional(size_->columns) : std::nullopt);
  if (layout == layout_ && !top_border_.empty()) return;
  layout_ = std::move(layout);
  top_border_.clear();
  append_top_border(top_border_, layout_.inner_width);
  column_titles_.clear();
  append_column_titles(column_titles_, layout_);
}

void TableScreen::print_header() {
  const std::string legend = legend_text(size_ ? std::optional(size_->columns) : std::nullopt);
  output_.err->write(legend);
  output_.err->flush();
  on_screen_ = true;
  emit(std::string(block_height(), '\n'));
}

void TableScreen::render(const TableState& table, std::size_t bells) {
  if (table.card() != nullptr) {
    render_card(table, bells);
    return;
  }
  std::string& out = frame_;
  out.assign(bells, BELL);
  if (redraw_from_top_) {
    out += "\x1b[H\r\x1b[K\n";
  } else {
    fmt::format_to(std::back_inserter(out), "\x1b[{}A\r\x1b[K\n", block_height());
  }
  out += top_border_;
  out += column_titles_;
  select_rows(window_, table);
  if (table.view().help && table_lines() >= HELP_LINES_AT_LEAST) {
    append_help(out);
  } else {
    append_rows(out, table);
  }
  append_status(out, table);
  out += '\n';
  if (size_) text::cut_lines(out, 0, size_->columns);
  // Raw mode does no output processing: the line feed kept the column, so return before erasing.
  if (std::exchange(redraw_from_top_, false)) out += "\r\x1b[J";
  on_screen_ = true;
  emit(out);
}

void TableScreen::append_rows(std::string& out, const TableState& table) {
  std::size_t place = window_.first;
  for (const std::size_t index : window_.rows) {
    const AlertRow& row = table.alerts()[index];
    drawn_row_.assign(row);
    const bool marked = table.watched(row.symbol);
    const bool selected = window_.selected_place == place++;
    append_alert_line(out, layout_, drawn_row_, scratch_, marked, selected);
    if (mode_ == DisplayMode::standard) {
      append_detail_line(out, layout_, drawn_row_, scratch_);
    }
  }
  for (std::size_t line = window_.rows.size() * lines_per_alert(); line < table_lines(); ++line) {
    append_filler_line(out, layout_.inner_width);
  }
}

void TableScreen::append_help(std::string& out) {
  const auto& lines = help_lines();
  for (std::size_t line = 0; line < table_lines(); ++line) {
    if (line < lines.size()) {
      append_text_line(out, layout_.inner_width, lines[line]);
    } else {
      append_filler_line(out, layout_.inner_width);
    }
  }
}

// " {time} - {count} alerts ({mode}) - v{version} - q ", with the view's part after the time when
// it has one; while the filter is typed, the prompt instead. In a frame narrower than today's the
// version goes first, then the mode, before the view's part gives way.
void TableScreen::append_status(std::string& out, const TableState& table) {
  const TableView& view = table.view();
  const std::size_t width = layout_.inner_width;
  const bool narrow = width < CLASSIC_INNER_WIDTH;
  scratch_.clear();
  if (view.prompt) {
    fmt::format_to(std::back_inserter(scratch_), " Filter symbols: {}_ ", *view.prompt);
    static constexpr std::string_view HINT = " (Enter applies, Esc cancels) ";
    if (!narrow || text::code_points(scratch_) + HINT.size() <= width) {
      scratch_ += HINT;
    }
  } else if (view.help && table_lines() < HELP_LINES_AT_LEAST) {
    fmt::format_to(std::back_inserter(scratch_), " {} ", HELP_LINE);
  } else {
    scratch_ += ' ';
    append_clock_time(scratch_, output_.clock());
    scratch_ += " - ";
    std::string& part = view_text_;
    view_status(part, view, window_, table.stored(), table.min_tier());
    append_feed_notes(part, table);
    if (const std::string_view notice = table.notice(); !notice.empty()) {
      if (!part.empty()) part += ", ";
      part += notice;
    }
    // The longest ending that fits with the whole view part, or else the shortest.
    std::string& ending = ending_;
    const std::size_t head = text::code_points(scratch_);
    const std::size_t part_width = part.empty() ? 0 : text::code_points(part) + 3;
    for (int kind = 0; kind < 3; ++kind) {
      ending.clear();
      if (kind == 0) {
        fmt::format_to(std::back_inserter(ending), "{} alerts ({}) - v{} - q ",
                       table.alerts().size(), display_mode_name(mode_), VERSION_TEXT);
      } else if (kind == 1) {
        fmt::format_to(std::back_inserter(ending), "{} alerts ({}) - q ", table.alerts().size(),
                       display_mode_name(mode_));
      } else {
        fmt::format_to(std::back_inserter(ending), "{} alerts - q ", table.alerts().size());
      }
      if (!narrow || head + part_width + text::code_points(ending) <= width) break;
    }
    if (!part.empty()) {
      // The view's part comes first, where a narrow window still shows it, and gives way so that
      // the whole status keeps within the border.
      const std::size_t used = head + 3 + text::code_points(ending);
      const std::size_t room = used < width ? width - used : 0;
      text::append_shortened(scratch_, part, room, room > 3 ? room - 3 : 0);
      scratch_ += " - ";
    }
    scratch_ += ending;
  }
  append_status_border(out, scratch_, width);
}

void TableScreen::append_feed_notes(std::string& parts, const TableState& table) const {
  if (table.restored() > 0) {
    if (!parts.empty()) parts += ", ";
    fmt::format_to(std::back_inserter(parts), "{} restored",
                   std::min<std::uint64_t>(table.restored(), table.alerts().size()));
  }
  if (notes_ == nullptr) return;
  for (const auto& [raised, text] :
       {std::pair{notes_->journal_stopped.load(), "journal stopped"},
        std::pair{notes_->replay_finished.load(), "replay finished"}}) {
    if (!raised) continue;
    if (!parts.empty()) parts += ", ";
    parts += text;
  }
}

void TableScreen::clear() {
  std::string& out = frame_;
  out.clear();
  const std::size_t height = block_height();
  fmt::format_to(std::back_inserter(out), "\x1b[{}A\r", height);
  for (std::size_t i = 0; i < height; ++i) out += "\x1b[K\n";
  fmt::format_to(std::back_inserter(out), "\x1b[{}A\r", height);
  emit(out);
}

void TableScreen::resize(std::optional<TerminalSize> size) {
  if (size == size_) return;
  size_ = size;
  lay_out();
  shown_lines_ = size ? display_lines_that_fit(display_lines_, mode_, size->rows) : display_lines_;
  // With a block on the screen, its old height no longer says where it begins.
  redraw_from_top_ = on_screen_;
}

void TableScreen::emit(std::string_view bytes) {
  output_.out->write(bytes);
  output_.out->flush();
}

void TableScreen::leave_card() {
  if (std::exchange(card_on_screen_, false)) emit(LEAVE_ALTERNATE_SCREEN);
}

std::size_t TableScreen::card_page() const {
  return display::card_page(card_window());
}

std::size_t TableScreen::card_last_top() const {
  return last_card_top(card_lines_.size(), card_window());
}

TerminalSize TableScreen::card_window() const {
  return size_.value_or(DEFAULT_CARD_WINDOW);
}

void TableScreen::render_card(const TableState& table, std::size_t bells) {
  const OpenCard& card = *table.card();
  std::string& out = frame_;
  out.assign(bells, BELL);
  if (!std::exchange(card_on_screen_, true)) out += ENTER_ALTERNATE_SCREEN;
  const TerminalSize window = card_window();
  build_card(card_lines_, card.row, window.columns, {symbol_url_});
  const std::size_t top = std::min(card.top, last_card_top(card_lines_.size(), window));
  append_card_screen(out, card_lines_, top, window, card_footer(table, top));
  on_screen_ = true;
  emit(out);
}

// " 3 of 20 - lines 1-23 of 41 - copied AQST - Esc back ... q quit ": where the alert stands
// among those the view shows, the lines in view when the card is longer than the window, the
// notice, and the keys.
std::string TableScreen::card_footer(const TableState& table, std::size_t top) {
  select_rows(window_, table);
  std::string footer(" ");
  if (!table.card_alert_kept()) {
    footer += "no longer kept";
  } else if (window_.selected_place) {
    fmt::format_to(std::back_inserter(footer), "{} of {}", *window_.selected_place + 1,
                   window_.count);
  }
  const TerminalSize window = card_window();
  const std::size_t page = display::card_page(window);
  if (card_lines_.size() > page) {
    fmt::format_to(std::back_inserter(footer), " - lines {}-{} of {}", top + 1,
                   std::min(top + page, card_lines_.size()), card_lines_.size());
  }
  if (const std::string_view notice = table.notice(); !notice.empty()) {
    footer += " - ";
    footer += notice;
  }
  footer += " - ";
  footer += CARD_KEYS;
  footer += ' ';
  return footer;
}

}  // namespace orvane::display

#include "display/display.hpp"

#include "display/display_rows.hpp"
#include "display/symbol_list.hpp"
#include "display/text.hpp"
#include "version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace orvane {
namespace {

using display::BOLD;
using display::DIM;
using display::RESET;

constexpr char BELL = '\x07';

// The key list takes the block's table lines when there are at least this many; a smaller block
// shows it in one line of the bottom border.
constexpr std::size_t HELP_LINES_AT_LEAST = 3;

// One group of the legend: its entries after two blanks each, as many on a line as `width` holds
// (all on one without a width); a line breaks between entries, never inside one.
struct LegendEntry {
  std::string bytes;
  std::size_t width;
};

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
    entries.push_back({fmt::format("{}{}{} {}", type.colour, type.code, RESET, type.legend),
                       text::code_points(type.code) + 1 + text::code_points(type.legend)});
  }
  append_legend_group(text, entries, width);
  text += "\n";
  fmt::format_to(std::back_inserter(text), "{}Quality Tiers:{}\n", DIM, RESET);
  entries.clear();
  for (const QualityTierInfo& tier : QUALITY_TIERS) {
    entries.push_back({fmt::format("{}{}{} {}", tier.colour, tier.letter, RESET, tier.legend),
                       text::code_points(tier.letter) + 1 + text::code_points(tier.legend)});
  }
  append_legend_group(text, entries, width);
  text += "\n";
  fmt::format_to(std::back_inserter(text), "{}Columns:{}\n", DIM, RESET);
  text += "  RS = Reverse Split Date (if recent)\n";
  text += "  NEWS = Breaking News Keywords\n";
  text += "\n";
  return text;
}

}  // namespace

AlertDisplay::AlertDisplay(const DisplayConfig& config, DisplayOutput output)
    : alerts_(static_cast<std::size_t>(config.max_alerts)),
      display_lines_(config.display_lines),
      audio_alerts_(config.audio_alerts),
      mode_(config.display_mode),
      min_tier_(quality_tier_from_config(config.min_tier)),
      watchlist_(config.watchlist),
      loosest_admitted_(min_tier_),
      symbol_url_(config.symbol_url),
      output_(std::move(output)),
      chosen_columns_(config.columns),
      shown_lines_(display_lines_) {
  view_.tier = min_tier_;
  lay_out();
}

void AlertDisplay::lay_out() {
  display::TableLayout layout =
      display::table_layout(chosen_columns_, size_ ? std::optional(size_->columns) : std::nullopt);
  if (layout == layout_ && !top_border_.empty()) return;
  layout_ = std::move(layout);
  top_border_.clear();
  display::append_top_border(top_border_, layout_.inner_width);
  column_titles_.clear();
  display::append_column_titles(column_titles_, layout_);
}

void AlertDisplay::print_header() {
  const std::string legend = legend_text(size_ ? std::optional(size_->columns) : std::nullopt);
  output_.err->write(legend);
  output_.err->flush();
  on_screen_ = true;
  emit(std::string(block_height(), '\n'));
}

void AlertDisplay::add_alert(RowHandle row) {
  if (!admits(row->tier)) {
    keep_spare(row);
    return;
  }
  if (audio_alerts_ && row->tier == QualityTier::A) ++bells_owed_;
  if (notifier_ != nullptr && (row->tier == QualityTier::A ||
                               (!watchlist_.empty() && display::listed(row->symbol, watchlist_)))) {
    notifier_->hold(*row);
  }
  restored_ = 0;
  store(std::move(row));
}

void AlertDisplay::restore_alert(RowHandle row) {
  if (!admits(row->tier)) {
    keep_spare(row);
    return;
  }
  ++restored_;
  store(std::move(row));
}

void AlertDisplay::store(RowHandle row) {
  alerts_.push_front(std::move(row), [this](RowHandle& dropped) { keep_spare(dropped); });
  ++stored_;
  redraw_or_defer();
}

void AlertDisplay::keep_spare(RowHandle& row) {
  spare_rows_.keep(std::move(row));
}

void AlertDisplay::apply_news(std::string_view symbol, std::string_view headline,
                              std::optional<std::string_view> latest_news_ts,
                              std::span<const std::string> keywords,
                              std::optional<float> sentiment) {
  const auto mark = [&](AlertRow& row) {
    row.has_breaking_news = true;
    row.news_headline.emplace(headline);
    if (latest_news_ts) {
      row.latest_news_ts.emplace(*latest_news_ts);
    } else {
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
  if (matched) redraw_or_defer();
}

void AlertDisplay::begin_batch() {
  batching_ = true;
}

void AlertDisplay::end_batch() {
  batching_ = false;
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
  if (card_) {
    render_card();
    return;
  }
  std::string& out = frame_;
  out.assign(std::exchange(bells_owed_, 0), BELL);
  if (redraw_from_top_) {
    out += "\x1b[H\r\x1b[K\n";
  } else {
    fmt::format_to(std::back_inserter(out), "\x1b[{}A\r\x1b[K\n", block_height());
  }
  out += top_border_;
  out += column_titles_;
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  if (view_.help && table_lines() >= HELP_LINES_AT_LEAST) {
    append_help(out);
  } else {
    append_rows(out);
  }
  append_status(out);
  out += '\n';
  if (size_) text::cut_lines(out, 0, size_->columns);
  // Raw mode does no output processing: the line feed kept the column, so return before erasing.
  if (std::exchange(redraw_from_top_, false)) out += "\r\x1b[J";
  on_screen_ = true;
  emit(out);
  if (notifier_ != nullptr) notifier_->send_due();
}

void AlertDisplay::append_rows(std::string& out) {
  const bool marking = !watchlist_.empty();
  std::size_t place = window_.first;
  for (const std::size_t index : window_.rows) {
    const AlertRow& row = alerts_[index];
    drawn_row_.assign(row);
    const bool marked = marking && display::listed(row.symbol, watchlist_);
    const bool selected = window_.selected_place == place++;
    display::append_alert_line(out, layout_, drawn_row_, scratch_, marked, selected);
    if (mode_ == DisplayMode::standard) {
      display::append_detail_line(out, layout_, drawn_row_, scratch_);
    }
  }
  for (std::size_t line = window_.rows.size() * lines_per_alert(); line < table_lines(); ++line) {
    display::append_filler_line(out, layout_.inner_width);
  }
}

void AlertDisplay::append_help(std::string& out) {
  const auto& lines = display::help_lines();
  for (std::size_t line = 0; line < table_lines(); ++line) {
    if (line < lines.size()) {
      display::append_text_line(out, layout_.inner_width, lines[line]);
    } else {
      display::append_filler_line(out, layout_.inner_width);
    }
  }
}

// " {time} - {count} alerts ({mode}) - v{version} - q ", with the view's part after the time when
// it has one; while the filter is typed, the prompt instead. In a frame narrower than today's the
// version goes first, then the mode, before the view's part gives way.
void AlertDisplay::append_status(std::string& out) {
  const std::size_t width = layout_.inner_width;
  const bool narrow = width < display::CLASSIC_INNER_WIDTH;
  scratch_.clear();
  if (view_.prompt) {
    fmt::format_to(std::back_inserter(scratch_), " Filter symbols: {}_ ", *view_.prompt);
    static constexpr std::string_view HINT = " (Enter applies, Esc cancels) ";
    if (!narrow || text::code_points(scratch_) + HINT.size() <= width) {
      scratch_ += HINT;
    }
  } else if (view_.help && table_lines() < HELP_LINES_AT_LEAST) {
    fmt::format_to(std::back_inserter(scratch_), " {} ", display::HELP_LINE);
  } else {
    scratch_ += ' ';
    display::append_clock_time(scratch_, output_.clock());
    scratch_ += " - ";
    std::string& part = view_text_;
    display::view_status(part, view_, window_, stored_, min_tier_);
    append_feed_notes(part);
    if (!notice_.empty() && std::chrono::steady_clock::now() < notice_until_) {
      if (!part.empty()) part += ", ";
      part += notice_;
    }
    // The longest ending that fits with the whole view part, or else the shortest.
    std::string& ending = ending_;
    const std::size_t head = text::code_points(scratch_);
    const std::size_t part_width = part.empty() ? 0 : text::code_points(part) + 3;
    for (int kind = 0; kind < 3; ++kind) {
      ending.clear();
      if (kind == 0) {
        fmt::format_to(std::back_inserter(ending), "{} alerts ({}) - v{} - q ", alerts_.size(),
                       display_mode_name(mode_), VERSION_TEXT);
      } else if (kind == 1) {
        fmt::format_to(std::back_inserter(ending), "{} alerts ({}) - q ", alerts_.size(),
                       display_mode_name(mode_));
      } else {
        fmt::format_to(std::back_inserter(ending), "{} alerts - q ", alerts_.size());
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
  display::append_status_border(out, scratch_, width);
}

void AlertDisplay::append_feed_notes(std::string& parts) const {
  if (restored_ > 0) {
    if (!parts.empty()) parts += ", ";
    fmt::format_to(std::back_inserter(parts), "{} restored",
                   std::min<std::uint64_t>(restored_, alerts_.size()));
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

const AlertRow* AlertDisplay::row_at_place(std::size_t place) const {
  const auto serial =
      display::serial_at_place(alerts_, stored_, view_, watchlist_, every_row_shown(), place);
  return serial ? &alerts_[static_cast<std::size_t>(stored_ - 1 - *serial)] : nullptr;
}

const AlertRow* AlertDisplay::newest_shown() const {
  return row_at_place(0);
}

const AlertRow* AlertDisplay::selected_row() {
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  return window_.selected_place ? row_at_place(*window_.selected_place) : nullptr;
}

void AlertDisplay::show_notice(std::string text, std::chrono::steady_clock::time_point until) {
  notice_ = std::move(text);
  notice_until_ = until;
}

void AlertDisplay::set_view(display::TableView view) {
  if (view.tier > loosest_admitted_) loosest_admitted_ = view.tier;
  view_ = std::move(view);
}

const display::ViewWindow& AlertDisplay::window() {
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  return window_;
}

void AlertDisplay::move_view(std::size_t first) {
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  anchor_at(view_, window_, alerts_, stored_, watchlist_, every_row_shown(), shown_lines_, first);
}

void AlertDisplay::select_place(std::size_t place) {
  select_rows(window_, alerts_, stored_, view_, watchlist_, every_row_shown(), shown_lines_);
  if (window_.count == 0) return;
  place = std::min(place, window_.count - 1);
  // The view moves only as far as it must to keep the selected row on the screen (following, the
  // window's top is the newest row).
  std::size_t first = window_.first;
  const std::size_t lines = std::max<std::size_t>(shown_lines_, 1);
  if (place < first) first = place;
  if (place >= first + lines) first = place - lines + 1;
  anchor_at(view_, window_, alerts_, stored_, watchlist_, every_row_shown(), shown_lines_, first);
  view_.selected =
      display::serial_at_place(alerts_, stored_, view_, watchlist_, every_row_shown(), place);
}

void AlertDisplay::clear() {
  close_card();
  std::string& out = frame_;
  out.clear();
  const std::size_t height = block_height();
  fmt::format_to(std::back_inserter(out), "\x1b[{}A\r", height);
  for (std::size_t i = 0; i < height; ++i) out += "\x1b[K\n";
  fmt::format_to(std::back_inserter(out), "\x1b[{}A\r", height);
  emit(out);
}

void AlertDisplay::resize(std::optional<TerminalSize> size) {
  if (size == size_) return;
  size_ = size;
  lay_out();
  shown_lines_ = size ? display_lines_that_fit(display_lines_, mode_, size->rows) : display_lines_;
  // With a block on the screen, its old height no longer says where it begins.
  redraw_from_top_ = on_screen_;
}

void AlertDisplay::emit(std::string_view bytes) {
  output_.out->write(bytes);
  output_.out->flush();
}

}  // namespace orvane

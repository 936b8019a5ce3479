/*
 * Turns one key press into a change of the table's state and an answer for the caller. apply_key
 * tries the modes in a fixed order: an open card takes the key first, then an open filter prompt,
 * then the quit check, then the key list, and only what is left drives the table. View changes are
 * made on a copy of table.view() and take effect when set_view stores it, so returning
 * KeyAction::none before that leaves the view as it was. Cursor moves and card steps go through
 * the table's own methods instead.
 */
#include "session/view_keys.hpp"

#include "display/symbol_list.hpp"
#include "util/outside_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {
namespace {

using Code = KeyEvent::Code;

// The longest filter the prompt takes, in bytes.
constexpr std::size_t PROMPT_LIMIT = 60;

// A Unicode scalar value: one UTF-8 can carry.
bool scalar_value(char32_t c) {
  // 0xD800 to 0xDFFF are the UTF-16 surrogates, which UTF-8 may not encode. append_utf8 makes no
  // such check and relies on this one.
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The lead byte holds the length and the top bits, each later byte six more bits. U+20AC takes the
// three-byte branch: 0xE0 | 0x02, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void erase_last_character(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Bytes of the form 10xxxxxx continue a character, so the loop runs on until the lead byte is
    // gone too: E2 82 AC disappears in one call, a plain letter after one pass.
    if ((byte & 0xC0U) != 0x80U) return;
  }
}

KeyAction prompt_key(display::TableState& table, const KeyEvent& key) {
  display::TableView view = table.view();
  std::string& typed = *view.prompt;
  if (key.code == Code::character && key.control && key.character == U'c') return KeyAction::quit;
  if (key.code == Code::escape) {
    view.prompt.reset();
  } else if (key.code == Code::enter) {
    // typed refers to the string inside view.prompt, so it has to be split before reset destroys
    // it. Escape skips this step and so keeps the earlier filter.
    view.filter = display::split_symbols(typed);
    view.prompt.reset();
  } else if (key.code == Code::backspace ||
             (key.code == Code::character && key.control && key.character == U'h')) {
    if (typed.empty()) return KeyAction::none;
    erase_last_character(typed);
  } else if (key.code == Code::character && !key.control && !key.alt &&
             scalar_value(key.character) && typed.size() + 4 <= PROMPT_LIMIT) {
    // The prompt is drawn in the border: a control character is not taken, by the one rule for
    // text that reaches the terminal.
    std::string character;
    // The branch asks for four free bytes, the longest UTF-8 character, before the real length is
    // known: at 56 bytes a character of any length fits, at 57 even a one-byte one is refused.
    append_utf8(character, key.character);
    if (outside_text::has_control(character)) return KeyAction::none;
    typed += character;
  } else {
    return KeyAction::none;
  }
  table.set_view(std::move(view));
  return KeyAction::redraw;
}

// Moves the row cursor `older` places down the rows shown (negative: up towards the newest). With
// no row selected it starts on the top row drawn (the newest while following): a single step
// only selects that row, a page goes a page from it.
KeyAction move_cursor(display::TableState& table, std::ptrdiff_t older, bool page) {
  const display::ViewWindow& window = table.window();
  if (window.count == 0) return KeyAction::none;
  const bool selecting = !window.selected_place;
  const std::size_t from = window.selected_place.value_or(window.first);
  if (selecting && !page) {
    table.select_place(from);
    return KeyAction::redraw;
  }
  const auto step = static_cast<std::size_t>(older < 0 ? -older : older);
  // Places are unsigned, so the way up stops at 0 by hand: from place 3, a page of 10 gives 0
  // instead of wrapping round to a huge number.
  table.select_place(older < 0 ? (from > step ? from - step : 0) : from + step);
  return KeyAction::redraw;
}

KeyAction follow(display::TableState& table) {
  display::TableView view = table.view();
  if (!view.paused) return KeyAction::none;
  view.paused = false;
  view.selected.reset();
  table.set_view(std::move(view));
  return KeyAction::redraw;
}

KeyAction select_oldest(display::TableState& table) {
  const std::size_t count = table.window().count;
  if (count == 0) {
    table.move_view(0);  // paused, with nothing to select
  } else {
    // Place 0 is the newest row, so the oldest of 40 is place 39. The empty case is split off
    // above because count - 1 would wrap.
    table.select_place(count - 1);
  }
  return KeyAction::redraw;
}

// On the card: Escape, Enter and Backspace go back; the arrows, j/k and the page keys scroll;
// Home/g and End/G go to its top and bottom; n/Right and N/Left step; c copies; q quits.
KeyAction card_key(AlertDisplay& display, const KeyEvent& key) {
  const auto page = static_cast<std::ptrdiff_t>(display.card_page());
  // Larger than any real card, yet half the range, so that it can be negated and added to a scroll
  // position without signed overflow.
  constexpr std::ptrdiff_t WHOLE_CARD = PTRDIFF_MAX / 2;
  const auto scroll = [&](std::ptrdiff_t lines) {
    display.scroll_card(lines);
    return KeyAction::redraw;
  };
  switch (key.code) {
    case Code::escape:
    case Code::enter:
    case Code::backspace:
      display.close_card();
      return KeyAction::redraw;
    case Code::up:
      return scroll(-1);
    case Code::down:
      return scroll(1);
    case Code::page_up:
      return scroll(-page);
    case Code::page_down:
      return scroll(page);
    case Code::home:
      return scroll(-WHOLE_CARD);
    case Code::end:
      return scroll(WHOLE_CARD);
    case Code::right:
      display.table().step_card(true);
      return KeyAction::redraw;
    case Code::left:
      display.table().step_card(false);
      return KeyAction::redraw;
    case Code::character:
      break;
    default:
      return KeyAction::none;
  }
  // Asked only after the switch above, where Escape has already closed the card; asked earlier,
  // Escape would end the program from here.
  if (is_quit_key(key)) return KeyAction::quit;
  if (key.control) {
    if (key.character == U'h') {  // Backspace, as some terminals send it
      display.close_card();
      return KeyAction::redraw;
    }
    return key.character == U'l' ? KeyAction::redraw : KeyAction::none;
  }
  if (key.alt) return KeyAction::none;
  switch (key.character) {
    case U'k':
      return scroll(-1);
    case U'j':
      return scroll(1);
    case U' ':
      return scroll(page);
    case U'g':
      return scroll(-WHOLE_CARD);
    case U'G':
      return scroll(WHOLE_CARD);
    case U'n':
      display.table().step_card(true);
      return KeyAction::redraw;
    case U'N':
      display.table().step_card(false);
      return KeyAction::redraw;
    case U'c':
      return KeyAction::copy;
    default:
      return KeyAction::none;
  }
}

}  // namespace

KeyAction apply_key(AlertDisplay& display, const KeyEvent& key) {
  display::TableState& table = display.table();
  if (table.card() != nullptr) return card_key(display, key);
  if (table.view().prompt) return prompt_key(table, key);
  // Stands after the prompt, so that q can be typed into a filter, and before the key list, so
  // that q quits there instead of just closing the list.
  if (is_quit_key(key)) return KeyAction::quit;
  display::TableView view = table.view();
  if (view.help) {
    view.help = false;
    table.set_view(std::move(view));
    return KeyAction::redraw;
  }
  const auto page = static_cast<std::ptrdiff_t>(display.display_lines());
  switch (key.code) {
    case Code::up:
      return move_cursor(table, -1, false);
    case Code::down:
      return move_cursor(table, 1, false);
    case Code::page_up:
      return move_cursor(table, -page, true);
    case Code::page_down:
      return move_cursor(table, page, true);
    case Code::home:
      return follow(table);
    case Code::end:
      return select_oldest(table);
    case Code::enter:
      return table.open_card() ? KeyAction::redraw : KeyAction::none;
    case Code::character:
      break;
    default:
      return KeyAction::none;
  }
  if (key.control) return key.character == U'l' ? KeyAction::redraw : KeyAction::none;
  if (key.alt) return KeyAction::none;
  switch (key.character) {
    case U'p':
    case U' ':
      if (view.paused) return follow(table);
      // Pausing on the row now at the top keeps the same rows in sight.
      table.move_view(table.window().first);
      return KeyAction::redraw;
    case U'k':
      return move_cursor(table, -1, false);
    case U'j':
      return move_cursor(table, 1, false);
    case U'g':
      return follow(table);
    case U'G':
      return select_oldest(table);
    case U'/':
      view.prompt.emplace();
      // The prompt opens empty, and the filter in force stays until Enter replaces it.
      break;
    case U't':
      view.tier = display::next_tier(view.tier);
      break;
    case U'w':
      if (table.watchlist().empty()) return KeyAction::none;
      view.watch_only = !view.watch_only;
      break;
    case U'?':
      view.help = true;
      break;
    case U'c':
      return KeyAction::copy;
    case U'i':
      return table.open_card() ? KeyAction::redraw : KeyAction::none;
    default:
      return KeyAction::none;
  }
  // Reached only by the cases that break. The others return on their own because their helpers
  // have already changed the table, and storing this copy, taken before that, could undo their
  // work.
  table.set_view(std::move(view));
  return KeyAction::redraw;
}

}  // namespace orvane

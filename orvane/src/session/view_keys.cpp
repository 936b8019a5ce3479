#include "session/view_keys.hpp"

#include "display/symbol_list.hpp"
#include "util/outside_text.hpp"

#include <cstddef>
#include <string>

namespace orvane {
namespace {

using Code = KeyEvent::Code;

// The longest filter the prompt takes, in bytes.
constexpr std::size_t PROMPT_LIMIT = 60;

// A Unicode scalar value: one UTF-8 can carry.
bool scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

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
    if ((byte & 0xC0U) != 0x80U) return;
  }
}

KeyAction prompt_key(AlertDisplay& display, const KeyEvent& key) {
  display::TableView view = display.view();
  std::string& typed = *view.prompt;
  if (key.code == Code::character && key.control && key.character == U'c') return KeyAction::quit;
  if (key.code == Code::escape) {
    view.prompt.reset();
  } else if (key.code == Code::enter) {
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
    append_utf8(character, key.character);
    if (outside_text::has_control(character)) return KeyAction::none;
    typed += character;
  } else {
    return KeyAction::none;
  }
  display.set_view(std::move(view));
  return KeyAction::redraw;
}

// Moves the top row `older` places down the list (negative: up towards the newest).
KeyAction scroll(AlertDisplay& display, std::ptrdiff_t older) {
  const std::size_t first = display.window().first;
  if (older < 0 && !display.view().paused) return KeyAction::none;  // already the newest
  const auto step = static_cast<std::size_t>(older < 0 ? -older : older);
  display.move_view(older < 0 ? (first > step ? first - step : 0) : first + step);
  return KeyAction::redraw;
}

KeyAction follow(AlertDisplay& display) {
  display::TableView view = display.view();
  if (!view.paused) return KeyAction::none;
  view.paused = false;
  display.set_view(std::move(view));
  return KeyAction::redraw;
}

}  // namespace

KeyAction apply_key(AlertDisplay& display, const KeyEvent& key) {
  if (display.view().prompt) return prompt_key(display, key);
  if (is_quit_key(key)) return KeyAction::quit;
  display::TableView view = display.view();
  if (view.help) {
    view.help = false;
    display.set_view(std::move(view));
    return KeyAction::redraw;
  }
  const auto page = static_cast<std::ptrdiff_t>(display.display_lines());
  switch (key.code) {
    case Code::up:
      return scroll(display, 1);
    case Code::down:
      return scroll(display, -1);
    case Code::page_up:
      return scroll(display, page);
    case Code::page_down:
      return scroll(display, -page);
    case Code::home:
      return follow(display);
    case Code::end:
      display.move_view(display.window().count);
      return KeyAction::redraw;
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
      if (view.paused) return follow(display);
      display.move_view(display.window().first);
      return KeyAction::redraw;
    case U'k':
      return scroll(display, 1);
    case U'j':
      return scroll(display, -1);
    case U'g':
      return follow(display);
    case U'G':
      display.move_view(display.window().count);
      return KeyAction::redraw;
    case U'/':
      view.prompt.emplace();
      break;
    case U't':
      view.tier = display::next_tier(view.tier);
      break;
    case U'w':
      if (display.watchlist().empty()) return KeyAction::none;
      view.watch_only = !view.watch_only;
      break;
    case U'?':
      view.help = true;
      break;
    case U'c':
      return KeyAction::copy;
    default:
      return KeyAction::none;
  }
  display.set_view(std::move(view));
  return KeyAction::redraw;
}

}  // namespace orvane

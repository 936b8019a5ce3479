#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One key press decoded from the bytes a terminal in raw mode sends.
struct KeyEvent {
  // `other` is any key or sequence the program gives no meaning to.
  enum class Code {
    character,
    escape,
    other,
    up,
    down,
    left,
    right,
    page_up,
    page_down,
    home,
    end,
    enter,
    backspace
  };
  Code code = Code::other;
  char32_t character = 0;  // for Code::character
  bool control = false;
  bool alt = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns raw terminal input into key events. A lone Escape byte at the end of what one read
// returned is the Escape key, unless more input is already waiting (`more_follows`): then it is
// the start of a sequence that the read cut off. An Escape that starts a sequence (arrow keys,
// function keys) is one other key. A sequence cut off at the end of a read is kept until the next
// read completes it.
class KeyDecoder {
 public:
  void feed(std::string_view bytes, std::vector<KeyEvent>& out, bool more_follows = false);

 private:
  std::string pending_;
};

// q or Q whatever the modifiers, the Escape key, or c with Control held.
bool is_quit_key(const KeyEvent& key);

}  // namespace orvane

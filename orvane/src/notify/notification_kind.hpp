#pragma once

// Which desktop-notification sequence a terminal shows, as far as its environment tells.

#include "config/config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::notify {

// OSC 9 (iTerm2, WezTerm, foot, Ghostty), OSC 777 (urxvt, Windows Terminal, patched VTE) and
// OSC 99 (kitty).
enum class NotificationKind { osc9, osc777, osc99 };

std::string_view kind_name(NotificationKind kind);

// The variables that name the terminal; an unset variable is empty.
struct TerminalEnvironment {
  std::string term;
  std::string term_program;
  std::string kitty_window_id;
  std::string wt_session;
  std::string tmux;

  // From the process's own environment.
  static TerminalEnvironment from_process();
};

// The kind `mode` asks for: the named one, none for `off`, and for `automatic` the one the
// terminal is known to show (none for a terminal it does not know).
std::optional<NotificationKind> choose_kind(NotifyMode mode, const TerminalEnvironment& env);

// Whether the program runs inside tmux, whose passthrough must carry the sequence.
bool inside_tmux(const TerminalEnvironment& env);

}  // namespace orvane::notify

/*
 * Maps the terminal's environment variables and the configured mode to a notification sequence.
 * from_process takes a snapshot of the variables, and choose_kind consults it only in automatic
 * mode, so a named mode applies even on an unrecognised terminal.
 */
#include "notify/notification_kind.hpp"

#include <array>
#include <cstdlib>

namespace orvane::notify {
namespace {

std::string variable(const char* name) {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  // Unset and empty variables therefore look the same to the callers.
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::optional<NotificationKind> known_terminal(const TerminalEnvironment& env) {
  // The first match wins: a kitty window id decides even when TERM_PROGRAM names another terminal.
  if (!env.kitty_window_id.empty() || env.term == "xterm-kitty") return NotificationKind::osc99;
  constexpr std::array<std::string_view, 3> osc9_programs{"iTerm.app", "WezTerm", "ghostty"};
  for (const std::string_view program : osc9_programs) {
    if (env.term_program == program) return NotificationKind::osc9;
  }
  if (env.term.starts_with("foot")) return NotificationKind::osc9;
  if (!env.wt_session.empty() || env.term.starts_with("rxvt")) return NotificationKind::osc777;
  return std::nullopt;
}

}  // namespace

std::string_view kind_name(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::osc9:
      return "osc9";
    case NotificationKind::osc777:
      return "osc777";
    case NotificationKind::osc99:
      break;
  }
  return "osc99";
}

TerminalEnvironment TerminalEnvironment::from_process() {
  // Filled by position, so this order must follow the declaration order of the members.
  return {variable("TERM"), variable("TERM_PROGRAM"), variable("KITTY_WINDOW_ID"),
          variable("WT_SESSION"), variable("TMUX")};
}

std::optional<NotificationKind> choose_kind(NotifyMode mode, const TerminalEnvironment& env) {
  switch (mode) {
    case NotifyMode::off:
      return std::nullopt;
    case NotifyMode::automatic:
      return known_terminal(env);
    case NotifyMode::osc9:
      return NotificationKind::osc9;
    case NotifyMode::osc777:
      return NotificationKind::osc777;
    case NotifyMode::osc99:
      break;
  }
  return NotificationKind::osc99;
}

bool inside_tmux(const TerminalEnvironment& env) {
  return !env.tmux.empty();
}

}  // namespace orvane::notify

# The terminal session: raw mode and wrapping, the terminal size, keys, the main loop and its
# waits, the Ctrl+C listener, the feed task's handle and the exit sequence.
list(APPEND ORVANE_TUI_SOURCES
  src/session/alert_intake.cpp
  src/session/ctrl_c.cpp
  src/session/event_loop.cpp
  src/session/journal_restore.cpp
  src/session/key_input.cpp
  src/session/keys.cpp
  src/session/loop_wakeups.cpp
  src/session/session.cpp
  src/session/symbol_copy.cpp
  src/session/terminal.cpp
  src/session/terminal_fit.cpp
  src/session/view_keys.cpp
)

list(APPEND ORVANE_TUI_SOURCES
  src/app.cpp
  src/ctrl_c.cpp
  src/event_loop.cpp
  src/key_input.cpp
  src/keys.cpp
  src/loop_wakeups.cpp
  src/session.cpp
  src/terminal.cpp
  src/terminal_fit.cpp
)

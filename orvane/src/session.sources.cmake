list(APPEND ORVANE_TUI_SOURCES
  src/app.cpp
  src/ctrl_c.cpp
  src/keys.cpp
  src/session.cpp
  src/terminal.cpp
)

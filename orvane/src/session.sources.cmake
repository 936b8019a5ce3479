list(APPEND ORVANE_TUI_SOURCES src/keys.cpp src/terminal.cpp)

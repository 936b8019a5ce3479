# The terminal display: the alert table, its rows, the UTF-8 width helpers and the output sinks.
list(APPEND ORVANE_TUI_SOURCES
  src/block_fit.cpp
  src/display.cpp
  src/display_output.cpp
  src/display_rows.cpp
  src/text.cpp
)

# The terminal display: the alert table (its state and its drawing), its rows, the UTF-8 width
# helpers and the output sinks.
list(APPEND ORVANE_TUI_SOURCES
  src/display/alert_card.cpp
  src/display/block_fit.cpp
  src/display/card_screen.cpp
  src/display/colourless.cpp
  src/display/display.cpp
  src/display/display_output.cpp
  src/display/display_rows.cpp
  src/display/drawn_row.cpp
  src/display/symbol_list.cpp
  src/display/synchronized_sink.cpp
  src/display/table_layout.cpp
  src/display/table_screen.cpp
  src/display/table_state.cpp
  src/display/table_view.cpp
  src/display/text.cpp
)

# The journal: the messages handed to the main loop, a JSON line each, in a file per day.
list(APPEND ORVANE_CORE_SOURCES
  src/journal/journal.cpp
  src/journal/journal_line.cpp
  src/journal/journal_path.cpp
  src/journal/journal_reader.cpp
  src/journal/since.cpp
)

# The replay feed: a journal read back through the feeds' decoding.
list(APPEND ORVANE_CORE_SOURCES
  src/replay/replay_consumer.cpp
  src/replay/replay_speed.cpp
)

# The feed contract shared by the feeds: the alert channel, the shutdown signal, the reconnect loop.
list(APPEND ORVANE_CORE_SOURCES
  src/feed/alert_channel.cpp
  src/feed/shutdown_signal.cpp
  src/feed/reconnect_loop.cpp
)

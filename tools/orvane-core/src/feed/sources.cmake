# What the feeds share: the alert channel, the shutdown signal and the reconnect loop (the
# dispatch of decoded server messages is a template in its header).
list(APPEND ORVANE_CORE_SOURCES
  src/feed/alert_channel.cpp
  src/feed/shutdown_signal.cpp
  src/feed/reconnect_loop.cpp
)
list(APPEND ORVANE_CORE_PUBLIC_LIBS tessaline_ready_wait)

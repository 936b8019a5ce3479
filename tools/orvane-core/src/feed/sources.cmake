# What the feeds share: the alert channel, the shutdown signal, the reconnect loop and the
# dispatch of decoded server messages.
list(APPEND ORVANE_CORE_SOURCES
  src/feed/alert_channel.cpp
  src/feed/shutdown_signal.cpp
  src/feed/reconnect_loop.cpp
  src/feed/message_dispatch.cpp
)

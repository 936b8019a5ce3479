# The feed contract (alert channel, shutdown signal, reconnect loop) and the WebSocket feed.
list(APPEND ORVANE_CORE_SOURCES
  src/feed/alert_channel.cpp
  src/feed/shutdown_signal.cpp
  src/feed/reconnect_loop.cpp
  src/tcp_connect.cpp
  src/tcp_keepalive.cpp
  src/ws_url.cpp
  src/ws_close_frame.cpp
  src/ws_consumer.cpp
)
list(APPEND ORVANE_CORE_PUBLIC_LIBS OpenSSL::SSL OpenSSL::Crypto Boost::url)

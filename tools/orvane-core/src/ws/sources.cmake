# The WebSocket feed: URL parsing, TCP connect and keepalive, the buffered TLS or plain socket,
# the close frame, and the consumer.
list(APPEND ORVANE_CORE_SOURCES
  src/ws/tcp_connect.cpp
  src/ws/tcp_keepalive.cpp
  src/ws/ws_url.cpp
  src/ws/ws_close_frame.cpp
  src/ws/ws_consumer.cpp
)
list(APPEND ORVANE_CORE_PUBLIC_LIBS OpenSSL::SSL OpenSSL::Crypto Boost::url)

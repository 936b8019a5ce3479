# The QUIC feed: URL, authentication line, response line, message framing, stream order.
list(APPEND ORVANE_CORE_SOURCES
  src/quic/quic_url.cpp
  src/quic/auth_request.cpp
  src/quic/utf8_check.cpp
  src/quic/response_line.cpp
  src/quic/message_framer.cpp
  src/quic/uni_stream_queue.cpp
)
# TLS for QUIC: GnuTLS, with ngtcp2's crypto helper.
list(APPEND ORVANE_CORE_SOURCES src/quic/tls_client.cpp src/quic/ngtcp2_glue.cpp src/quic/client_connection.cpp
  src/quic/udp_batch.cpp src/quic/quic_wakeups.cpp src/quic/quic_link.cpp src/quic/quic_steps.cpp
  src/quic/quic_consumer.cpp)
list(APPEND ORVANE_CORE_PUBLIC_LIBS PkgConfig::NGTCP2)

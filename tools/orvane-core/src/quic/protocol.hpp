#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed parts of the QUIC feed's application protocol.

namespace orvane {

// The only application protocol offered in the TLS handshake.
inline constexpr std::string_view QUIC_ALPN = "tessaline-alerts";

// Longest authentication response line accepted, its line feed not counted.
inline constexpr std::size_t MAX_AUTH_RESPONSE = 4096;

// First capacity of the response line buffer.
inline constexpr std::size_t INITIAL_RESPONSE_CAPACITY = 256;

// Longest message accepted on a unidirectional stream.
inline constexpr std::uint32_t MAX_QUIC_PAYLOAD = 1'000'000;

// The answer to {"type":"Ping"}, written on the bidirectional stream.
inline constexpr std::string_view QUIC_PONG = "{\"action\":\"pong\"}\n";

// The application close sent on shutdown.
inline constexpr std::uint64_t SHUTDOWN_CLOSE_CODE = 0;
inline constexpr std::string_view SHUTDOWN_CLOSE_REASON = "shutdown";

}  // namespace orvane

#pragma once

#include "quic/quic_url.hpp"
#include "quic/tls_client.hpp"
#include "quic/uni_stream_queue.hpp"
#include "util/error.hpp"

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The largest datagram the client takes; the server is told so in the transport parameters.
inline constexpr std::size_t MAX_RECEIVED_DATAGRAM = 4096;

struct NgtcpConnDeleter {
  void operator()(ngtcp2_conn* conn) const { ngtcp2_conn_del(conn); }
};
using NgtcpConn = std::unique_ptr<ngtcp2_conn, NgtcpConnDeleter>;

// Packets to send, laid out back to back with one size each, for one write of many datagrams.
struct OutgoingPackets {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> sizes;
  void clear() {
    bytes.clear();
    sizes.clear();
  }
};

// One QUIC client connection without sockets or clocks: datagrams and time go in, packets to send
// come out. Not thread-safe: one task owns it. Times are nanoseconds of the steady clock.
class ClientConnection {
 public:
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;
  ~ClientConnection();

  // Starts the handshake towards `server` from `local` (the bound socket's address). `memory`
  // is the library's allocator (its default when null); tests count the connection's bytes with it.
  static Result<std::unique_ptr<ClientConnection>> create(
      const QuicServer& server, const boost::asio::ip::udp::endpoint& local,
      gnutls_certificate_credentials_t credentials, std::uint64_t now,
      const ngtcp2_mem* memory = nullptr);

  // Takes one datagram from the server. Fails once the connection is closed or broken.
  Result<void> receive(std::span<const std::uint8_t> datagram, std::uint64_t now);
  // Appends what is to be sent now: queued bidirectional data, acknowledgements, flow credit.
  Result<void> write(OutgoingPackets& out, std::uint64_t now);
  // When `on_expiry` is due, in the same clock; UINT64_MAX when nothing is pending.
  std::uint64_t expiry() const;
  Result<void> on_expiry(std::uint64_t now);

  bool handshake_completed() const;

  // Opens the one bidirectional stream; `send` queues bytes on it (never finished).
  Result<void> open_bidi();
  void send(std::string_view bytes);
  // What the server sent on the bidirectional stream and not yet taken; and whether it ended.
  std::string& bidi_received() { return bidi_in_; }
  bool bidi_ended() const { return bidi_ended_; }

  // The server's unidirectional streams. The read loop takes data from the head stream and
  // reports it with `consumed`, then ends the stream with `finish_head`.
  UniStreamQueue& uni() { return uni_; }
  void consumed(std::int64_t stream_id, std::size_t bytes);
  void finish_head();

  // The packet that closes the connection with an application code and reason.
  Result<void> close(std::uint64_t code, std::string_view reason, OutgoingPackets& out,
                     std::uint64_t now);

  // Success while the connection stands; once it has ended, the error that ended it.
  const Result<void>& status() const { return status_; }

 private:
  ClientConnection() = default;
  friend struct ClientCallbacks;

  Result<void> fail(std::string text);
  Result<void> fail_with(int liberr);

  ngtcp2_crypto_conn_ref conn_ref_{};
  ClientTls tls_;
  NgtcpConn conn_;  // after the TLS session: the connection goes first
  ngtcp2_path_storage path_{};
  std::int64_t bidi_id_ = -1;
  // Bytes for the bidirectional stream: the library keeps pointers into them until the server
  // acknowledges them, so each piece stays put (a deque never moves its elements).
  std::deque<std::string> bidi_out_;
  std::size_t bidi_unsent_piece_ = 0;   // index of the first piece not fully handed over
  std::size_t bidi_unsent_offset_ = 0;  // bytes of that piece already handed over
  std::uint64_t bidi_acked_ = 0;        // stream offset acknowledged by the server
  std::uint64_t bidi_dropped_ = 0;      // bytes of the pieces already dropped
  std::string bidi_in_;
  bool bidi_ended_ = false;
  UniStreamQueue uni_;
  bool pacing_ready_ = false;
  Result<void> status_;
};

}  // namespace orvane

#pragma once

#include "quic/client_connection.hpp"
#include "util/error.hpp"

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sim {

// How the client closed the connection, as the server saw it.
struct PeerClose {
  bool application = false;
  std::uint64_t code = 0;
  std::string reason;
};

// The server's certificate and key, shared by every connection.
Result<TlsCredentials> server_credentials(const std::string& cert_file,
                                          const std::string& key_file);

// One QUIC server connection without sockets or clocks, the counterpart of ClientConnection:
// the bidirectional stream opened by the client carries the authentication exchange and the
// pongs; each message goes out on a unidirectional stream of its own.
class QuicServerConnection {
 public:
  QuicServerConnection(const QuicServerConnection&) = delete;
  QuicServerConnection& operator=(const QuicServerConnection&) = delete;
  ~QuicServerConnection();

  // A connection for the client's first datagram; fails for a datagram that starts none.
  static Result<std::unique_ptr<QuicServerConnection>> accept(
      std::span<const std::uint8_t> datagram, const boost::asio::ip::udp::endpoint& local,
      const boost::asio::ip::udp::endpoint& remote, gnutls_certificate_credentials_t credentials,
      std::uint64_t now, std::uint64_t idle_timeout_ns = 30'000'000'000);

  Result<void> receive(std::span<const std::uint8_t> datagram, std::uint64_t now);
  Result<void> write(OutgoingPackets& out, std::uint64_t now);
  std::uint64_t expiry() const;
  Result<void> on_expiry(std::uint64_t now);
  bool handshake_completed() const;

  // What the client sent on its bidirectional stream, not yet taken.
  std::string& bidi_received() { return bidi_in_; }
  bool has_bidi() const { return bidi_id_ >= 0; }
  // Queues bytes on the client's bidirectional stream; `fin` ends the server's side.
  void send_bidi(std::string bytes, bool fin = false);

  // Queues one message on a new unidirectional stream (ended after it unless `fin` is false).
  // False when the client's stream limit does not allow another stream now.
  bool send_uni(std::string bytes, bool fin = true);
  // The same for bytes that the caller keeps, unchanged, for as long as the connection lives (a
  // burst made once for every connection): they are not copied.
  bool send_uni_kept(std::string_view bytes);
  // Unidirectional streams whose data is not yet all handed to the library.
  std::size_t uni_pending() const;
  // Whether every byte (and end) queued on any stream has been written into a packet.
  bool all_written() const;

  Result<void> close(std::uint64_t code, std::string_view reason, OutgoingPackets& out,
                     std::uint64_t now);

  const std::optional<PeerClose>& peer_close() const { return peer_close_; }
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  QuicServerConnection() = default;
  friend struct ServerCallbacks;

  // Bytes queued on a stream: its own copy, or bytes the caller keeps.
  struct Piece {
    std::string owned;
    std::string_view bytes;
  };
  // Data queued on one stream; the library keeps pointers into it until acknowledged.
  struct Outgoing {
    std::deque<Piece> pieces;  // a deque never moves its elements, so views into them hold
    std::size_t next_piece = 0;
    std::size_t next_offset = 0;
    bool fin = false;
    bool fin_sent = false;
    // Whether data or the end is still to be handed to the library.
    bool unsent() const;
    // `accepted` more bytes were handed over (and the end with them, once nothing is left).
    void advance(std::size_t accepted);
  };

  Result<void> fail_with(int liberr);
  // Queues a piece (its bytes set already, or else its own copy) on a new unidirectional stream.
  bool open_uni(Piece piece, bool fin);
  // Writes packets of stream data until none is left or `blocked` (congestion or pacing).
  Result<void> write_streams(OutgoingPackets& out, std::uint64_t now, bool& blocked);
  bool has_unsent(std::int64_t id) const;

  ngtcp2_crypto_conn_ref conn_ref_{};
  TlsSession tls_;
  NgtcpConn conn_;
  ngtcp2_path_storage path_{};
  std::int64_t bidi_id_ = -1;
  std::string bidi_in_;
  std::map<std::int64_t, Outgoing> outgoing_;
  std::vector<std::int64_t> unsent_;  // streams with data or an end not yet handed over, in order
  std::optional<PeerClose> peer_close_;
  std::optional<std::string> failure_;
};

}  // namespace orvane::sim

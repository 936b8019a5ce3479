/*
 * Drives the server side of one QUIC connection with ngtcp2 and GnuTLS, without touching a socket
 * or reading a clock. accept() builds the connection from a client's first datagram; later ones go
 * through receive(), whose callbacks collect the client's bytes. The send methods only queue
 * pieces per stream in `outgoing_` and list the stream in `unsent_`; write() turns them into
 * packets that the caller must send. The caller also passes in the time and calls on_expiry() when
 * expiry() is reached. The first failure is kept, and from then on receive(), write() and
 * on_expiry() just return it.
 */
#include "quic_server/quic_server_connection.hpp"

#include "quic/ngtcp2_glue.hpp"
#include "quic/protocol.hpp"

#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>

namespace orvane::sim {

namespace {

// Removes every protocol version and adds back TLS 1.3, the lowest that QUIC can use.
constexpr const char* TLS13_ONLY = "NORMAL:-VERS-ALL:+VERS-TLS1.3";

Error quic_error(int liberr) {
  return Error::msg(fmt::format("QUIC error: {}", ngtcp2_strerror(liberr)));
}

}  // namespace

Result<TlsCredentials> server_credentials(const std::string& cert_file,
                                          const std::string& key_file) {
  gnutls_certificate_credentials_t raw = nullptr;
  if (const int rv = gnutls_certificate_allocate_credentials(&raw); rv != 0) return tls_error(rv);
  // Takes ownership at once, so the error return below frees the credentials too.
  TlsCredentials credentials(raw);
  const int rv = gnutls_certificate_set_x509_key_file(raw, cert_file.c_str(), key_file.c_str(),
                                                      GNUTLS_X509_FMT_PEM);
  if (rv < 0) {
    return tls_error(rv).context(fmt::format("cannot load {} and {}", cert_file, key_file));
  }
  return credentials;
}

// ngtcp2 calls these C-style functions with the pointer given to ngtcp2_conn_server_new, so the
// connection object must keep its address for as long as the ngtcp2 connection exists.
struct ServerCallbacks {
  static QuicServerConnection& self(void* user_data) {
    return *static_cast<QuicServerConnection*>(user_data);
  }

  static int recv_stream_data(ngtcp2_conn* conn, std::uint32_t /*flags*/, std::int64_t stream_id,
                              std::uint64_t /*offset*/, const std::uint8_t* data, std::size_t size,
                              void* user_data, void* /*stream_user_data*/) {
    QuicServerConnection& s = self(user_data);
    // The first stream that brings data becomes the one for requests and answers. The id is
    // negative until then.
    if (s.bidi_id_ < 0) s.bidi_id_ = stream_id;
    if (stream_id == s.bidi_id_) s.bidi_in_.append(reinterpret_cast<const char*>(data), size);
    // Gives the consumed bytes back to the stream's and the connection's windows. Without this the
    // client would stall after 64 KiB on the stream.
    ngtcp2_conn_extend_max_stream_offset(conn, stream_id, size);
    ngtcp2_conn_extend_max_offset(conn, size);
    return 0;
  }

  static int stream_close(ngtcp2_conn* /*conn*/, std::uint32_t /*flags*/, std::int64_t stream_id,
                          std::uint64_t /*code*/, void* user_data, void* /*stream_user_data*/) {
    // Only now are the stream's bytes released, since ngtcp2 may need them for retransmission
    // until then. Its id may still be in `unsent_`; has_unsent() then reports nothing for it.
    self(user_data).outgoing_.erase(stream_id);
    return 0;
  }

  static int acked_stream_data_offset(ngtcp2_conn* /*conn*/, std::int64_t stream_id,
                                      std::uint64_t /*offset*/, std::uint64_t /*size*/,
                                      void* user_data, void* /*stream_user_data*/) {
    // Whole pieces handed over and acknowledged are no longer referenced; keep it simple and drop
    // them only when the stream closes, except for the long-lived bidirectional stream.
    (void)stream_id;
    (void)user_data;
    return 0;
  }
};

QuicServerConnection::~QuicServerConnection() = default;

// Any failing step returns early, and the unique_ptr frees what has been built so far.
Result<std::unique_ptr<QuicServerConnection>> QuicServerConnection::accept(
    std::span<const std::uint8_t> datagram, const boost::asio::ip::udp::endpoint& local,
    const boost::asio::ip::udp::endpoint& remote, gnutls_certificate_credentials_t credentials,
    std::uint64_t now, std::uint64_t idle_timeout_ns) {
  ngtcp2_pkt_hd header{};
  // Only parses the header, to see whether the datagram can open a connection; its contents are
  // read at the end of this function.
  if (const int rv = ngtcp2_accept(&header, datagram.data(), datagram.size()); rv != 0) {
    return quic_error(rv);
  }
  std::unique_ptr<QuicServerConnection> s(new QuicServerConnection());

  gnutls_session_t session = nullptr;
  if (const int rv = gnutls_init(&session, GNUTLS_SERVER); rv != 0) return tls_error(rv);
  s->tls_.reset(session);
  if (const int rv = gnutls_priority_set_direct(session, TLS13_ONLY, nullptr); rv < 0) {
    return tls_error(rv);
  }
  if (const int rv = gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials); rv < 0) {
    return tls_error(rv);
  }
  // GnuTLS wants a non-const pointer here. The mandatory flag makes the handshake fail for a
  // client that offers no matching protocol.
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(QUIC_ALPN.data())),
                      static_cast<unsigned>(QUIC_ALPN.size())};
  if (const int rv = gnutls_alpn_set_protocols(session, &alpn, 1, GNUTLS_ALPN_MANDATORY); rv < 0) {
    return tls_error(rv);
  }
  if (ngtcp2_crypto_gnutls_configure_server_session(session) != 0) {
    return Error::msg("TLS error: cannot set up the session for QUIC");
  }

  ngtcp2_callbacks callbacks{};
  set_common_callbacks(callbacks);
  callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  callbacks.recv_stream_data = ServerCallbacks::recv_stream_data;
  callbacks.stream_close = ServerCallbacks::stream_close;
  callbacks.acked_stream_data_offset = ServerCallbacks::acked_stream_data_offset;

  // The id this server chooses for itself; the client puts it in the packets it sends later.
  ngtcp2_cid scid{};
  if (!random_cid(scid)) return Error::msg("QUIC error: no random connection id");
  ngtcp2_path_storage_zero(&s->path_);
  s->path_.path.local = to_ngtcp2_addr(local, s->path_.local_addrbuf);
  s->path_.path.remote = to_ngtcp2_addr(remote, s->path_.remote_addrbuf);

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  // Must come from the same clock as every later `now`, as ngtcp2 measures its timers from it.
  settings.initial_ts = now;
  settings.max_tx_udp_payload_size = MAX_PACKET;

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  // The client compares this with the destination id it chose for its first packet and drops the
  // connection if they differ.
  params.original_dcid = header.dcid;
  params.original_dcid_present = 1;
  // The client gets one bidirectional stream and, by the library's defaults, no unidirectional
  // ones.
  params.initial_max_streams_bidi = 1;
  // "Remote" is seen from this side: the window for streams that the client opens.
  params.initial_max_stream_data_bidi_remote = 64ULL * 1024;
  params.initial_max_data = 1024ULL * 1024;
  params.max_idle_timeout = idle_timeout_ns;

  ngtcp2_conn* raw = nullptr;
  const int rv = ngtcp2_conn_server_new(&raw, &header.scid, &scid, &s->path_.path, header.version,
                                        &callbacks, &settings, &params, nullptr, s.get());
  if (rv != 0) return quic_error(rv);
  s->conn_.reset(raw);
  attach_tls(raw, s->conn_ref_, session);

  // The first datagram holds the start of the handshake, so it is processed like any later one. If
  // that fails, no connection is returned.
  auto first = s->receive(datagram, now);
  if (!first) return first.error();
  return s;
}

// Draining or closing means the connection is being closed, so the close reason is saved before
// the failure text. Only the first failure is stored, and later calls return that one.
Result<void> QuicServerConnection::fail_with(int liberr) {
  if ((liberr == NGTCP2_ERR_DRAINING || liberr == NGTCP2_ERR_CLOSING) && !peer_close_) {
    const CloseReason peer = close_reason(conn_.get());
    peer_close_ = PeerClose{peer.application, peer.code, std::string(peer.reason)};
  }
  if (!failure_) failure_ = ngtcp2_strerror(liberr);
  return Error::msg(*failure_);
}

Result<void> QuicServerConnection::receive(std::span<const std::uint8_t> datagram,
                                           std::uint64_t now) {
  if (failure_) return Error::msg(*failure_);
  ngtcp2_pkt_info info{};
  const int rv =
      ngtcp2_conn_read_pkt(conn_.get(), &path_.path, &info, datagram.data(), datagram.size(), now);
  if (rv != 0) return fail_with(rv);
  return {};
}

// An end mark still to be sent counts too, even when every byte is gone or the stream never had
// any.
bool QuicServerConnection::Outgoing::unsent() const {
  return next_piece < pieces.size() || (fin && !fin_sent);
}

// Moves past the bytes ngtcp2 took. Of a 3000-byte piece, 1100 accepted bytes leave the offset at
// 1100; another 1900 complete it and the next piece starts at 0. With no piece left, a requested
// end mark has gone out with the last write.
void QuicServerConnection::Outgoing::advance(std::size_t accepted) {
  if (next_piece < pieces.size()) {
    next_offset += accepted;
    if (next_offset == pieces[next_piece].bytes.size()) {
      ++next_piece;
      next_offset = 0;
    }
  }
  if (fin && next_piece == pieces.size()) fin_sent = true;
}

// Packs the queued streams' data into packets, several streams' frames in one packet while they
// fit (each message is a stream of its own, most shorter than a packet): a packet for each
// message would cost a datagram, its encryption and its send for every message.
Result<void> QuicServerConnection::write_streams(OutgoingPackets& out, std::uint64_t now,
                                                 bool& blocked) {
  std::size_t next = 0;  // the first stream in `unsent_` that may still go in this call
  while (!blocked) {
    const std::size_t start = out.bytes.size();
    // Room for a full packet is added first and cut to the real size afterwards. The pointer below
    // is taken after the resize, which may move the buffer.
    out.bytes.resize(start + MAX_PACKET);
    std::uint8_t* const dest = out.bytes.data() + start;
    ngtcp2_pkt_info info{};
    ngtcp2_ssize written = 0;
    bool coalescing = false;  // some stream's frame waits in the packet being made
    for (;;) {
      while (next < unsent_.size() && !has_unsent(unsent_[next])) ++next;
      if (next == unsent_.size()) {
        // Nothing more to add: the packet being made goes out as it is, or none is started.
        written = coalescing ? ngtcp2_conn_writev_stream(
                                   conn_.get(), &path_.path, &info, dest, MAX_PACKET, nullptr,
                                   NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, now)
                             : 0;
        break;
      }
      const std::int64_t id = unsent_[next];
      Outgoing& stream = outgoing_.at(id);
      ngtcp2_vec data{};
      std::size_t count = 0;
      if (stream.next_piece < stream.pieces.size()) {
        const std::string_view piece = stream.pieces[stream.next_piece].bytes;
        // The library only reads what the vector points at.
        data.base =
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data())) + stream.next_offset;
        data.len = piece.size() - stream.next_offset;
        count = 1;
      }
      // The end mark may go only with the final piece. With two pieces, index 0 gives 0 + 1 < 2
      // and no mark, index 1 gives 2 and the mark; with only the mark left, count is 0 and the
      // test holds too.
      const bool last = stream.fin && stream.next_piece + count >= stream.pieces.size();
      // Asks ngtcp2 to keep the packet open if room remains, so that another stream's frame can
      // join it.
      std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
      if (last) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      ngtcp2_ssize accepted = -1;
      written =
          ngtcp2_conn_writev_stream(conn_.get(), &path_.path, &info, dest, MAX_PACKET, &accepted,
                                    flags, id, count > 0 ? &data : nullptr, count, now);
      // Must come before the checks on `written`: the "write more" result is a negative code
      // although data was accepted. A value of -1 means no stream data was taken.
      if (accepted >= 0) stream.advance(static_cast<std::size_t>(accepted));
      if (written == NGTCP2_ERR_WRITE_MORE) {
        coalescing = true;  // all of it went in and the packet has room for more
        continue;
      }
      if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR) {
        ++next;  // this stream waits; others may go, in the same packet
        continue;
      }
      break;  // a complete packet, none possible now, or a failure
    }
    if (written < 0) {
      out.bytes.resize(start);
      return fail_with(static_cast<int>(written));
    }
    if (written == 0) {
      out.bytes.resize(start);
      // Congestion or pacing holds the rest back, or nothing is left to send.
      blocked = next < unsent_.size();
      break;
    }
    // Packets lie back to back and `sizes` tells where each ends: packets of 1200 and 300 bytes
    // give 1500 bytes and the sizes 1200 and 300.
    out.bytes.resize(start + static_cast<std::size_t>(written));
    out.sizes.push_back(static_cast<std::size_t>(written));
  }
  // Streams whose data has all been handed over leave the queue.
  std::erase_if(unsent_, [this](std::int64_t id) { return !has_unsent(id); });
  return {};
}

Result<void> QuicServerConnection::write(OutgoingPackets& out, std::uint64_t now) {
  if (failure_) return Error::msg(*failure_);
  bool blocked = false;
  if (auto written = write_streams(out, now, blocked); !written) return written;
  if (const int rv = append_packets(conn_.get(), &path_.path, out, now); rv != 0) {
    return fail_with(rv);
  }
  // Tells ngtcp2 that a batch has been written, from which it works out when pacing allows the
  // next one.
  if (handshake_completed()) ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
  return {};
}

// An absolute time on the caller's clock, or the largest 64-bit value if no timer is set.
std::uint64_t QuicServerConnection::expiry() const {
  return ngtcp2_conn_get_expiry(conn_.get());
}

// Runs the timers that are due, such as loss detection and the idle timeout. What they call for is
// sent by the next write(); an idle timeout comes back as an error and ends the connection.
Result<void> QuicServerConnection::on_expiry(std::uint64_t now) {
  if (failure_) return Error::msg(*failure_);
  const int rv = ngtcp2_conn_handle_expiry(conn_.get(), now);
  if (rv != 0) return fail_with(rv);
  return {};
}

bool QuicServerConnection::handshake_completed() const {
  return ngtcp2_conn_get_handshake_completed(conn_.get()) != 0;
}

// Needs a stream the client has already sent data on, because it answers on that one.
void QuicServerConnection::send_bidi(std::string bytes, bool fin) {
  Outgoing& stream = outgoing_[bidi_id_];
  // Read before anything is added, so that a stream already waiting is not listed in `unsent_`
  // twice.
  const bool queued = stream.unsent();
  if (!bytes.empty()) {
    Piece& piece = stream.pieces.emplace_back(Piece{std::move(bytes), {}});
    // Set only after the string has moved into the queue: a short string holds its bytes inside
    // the object, and an earlier view would point at the old place.
    piece.bytes = piece.owned;
  }
  stream.fin = stream.fin || fin;
  if (!queued && stream.unsent()) unsent_.push_back(bidi_id_);
}

// Takes the bytes over. On false nothing was queued and the argument is used up, so a caller that
// wants to retry must keep its own copy.
bool QuicServerConnection::send_uni(std::string bytes, bool fin) {
  return open_uni(Piece{std::move(bytes), {}}, fin);
}

// Stores only a view, so the caller must keep the bytes alive and unchanged until the stream
// closes.
bool QuicServerConnection::send_uni_kept(std::string_view bytes) {
  return open_uni(Piece{{}, bytes}, true);
}

bool QuicServerConnection::open_uni(Piece piece, bool fin) {
  std::int64_t id = -1;
  // Fails when the client's stream limit is used up. Nothing has been queued at this point, so
  // trying again later is harmless.
  if (ngtcp2_conn_open_uni_stream(conn_.get(), &id, nullptr) != 0) return false;
  Outgoing& stream = outgoing_[id];
  Piece& queued = stream.pieces.emplace_back(std::move(piece));
  // A null view marks a piece that owns its bytes; a kept piece already points at the caller's.
  if (queued.bytes.data() == nullptr) queued.bytes = queued.owned;
  stream.fin = fin;
  unsent_.push_back(id);
  return true;
}

// Counts unidirectional streams with bytes still to hand over. One that lacks only its end mark is
// not counted, unlike in all_written().
std::size_t QuicServerConnection::uni_pending() const {
  return static_cast<std::size_t>(std::count_if(unsent_.begin(), unsent_.end(), [this](auto id) {
    const auto found = outgoing_.find(id);
    return id != bidi_id_ && found != outgoing_.end() &&
           found->second.next_piece < found->second.pieces.size();
  }));
}

// Covers the bidirectional stream and end marks too. It means handed to ngtcp2 for packets, not
// received by the client.
bool QuicServerConnection::all_written() const {
  return std::none_of(unsent_.begin(), unsent_.end(),
                      [this](std::int64_t id) { return has_unsent(id); });
}

bool QuicServerConnection::has_unsent(std::int64_t id) const {
  const auto found = outgoing_.find(id);
  return found != outgoing_.end() && found->second.unsent();
}

// Only appends the closing packet to `out`, which the caller must still send. An error here is
// returned without being stored as the connection's failure.
Result<void> QuicServerConnection::close(std::uint64_t code, std::string_view reason,
                                         OutgoingPackets& out, std::uint64_t now) {
  if (const int rv = append_application_close(conn_.get(), &path_.path, code, reason, out, now);
      rv != 0) {
    return quic_error(rv);
  }
  return {};
}

}  // namespace orvane::sim

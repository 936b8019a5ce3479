#include "quic/client_connection.hpp"

#include "quic/ngtcp2_glue.hpp"
#include "quic/protocol.hpp"

#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <limits>

namespace orvane {

namespace {

// Flow-control windows offered to the server: a whole message of the largest size fits in one
// stream's window, and several streams can be under way while the read loop works on one.
constexpr std::uint64_t STREAM_WINDOW = 2ULL * 1024 * 1024;
constexpr std::uint64_t CONNECTION_WINDOW = 16ULL * 1024 * 1024;
constexpr std::uint64_t UNI_STREAMS = 100;
// The library has no idle time-out by default; without one a silent server would never be noticed.
constexpr ngtcp2_duration IDLE_TIMEOUT = 30 * NGTCP2_SECONDS;
// Nor a handshake time-out: a server that never answers would hold the attempt for ever.
constexpr ngtcp2_duration HANDSHAKE_TIMEOUT = 10 * NGTCP2_SECONDS;

// Server-opened unidirectional streams have ids 3, 7, 11, ...
constexpr bool is_server_uni(std::int64_t stream_id) {
  return (stream_id & 0x3) == 0x3;
}

}  // namespace

// The library's callbacks, with access to the connection they serve.
struct ClientCallbacks {
  static ClientConnection& self(void* user_data) {
    return *static_cast<ClientConnection*>(user_data);
  }

  static int recv_stream_data(ngtcp2_conn* /*conn*/, std::uint32_t flags, std::int64_t stream_id,
                              std::uint64_t /*offset*/, const std::uint8_t* data, std::size_t size,
                              void* user_data, void* /*stream_user_data*/) {
    ClientConnection& c = self(user_data);
    const bool fin = (flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (stream_id == c.bidi_id_) {
      // Only the response line is read here; its credit goes back when it is taken.
      c.bidi_in_.append(bytes);
      c.bidi_ended_ = c.bidi_ended_ || fin;
      ngtcp2_conn_extend_max_stream_offset(c.conn_.get(), stream_id, size);
      ngtcp2_conn_extend_max_offset(c.conn_.get(), size);
      return 0;
    }
    // Data of streams already finished is thrown away; its credit goes back at once.
    const std::size_t dropped = c.uni_.push(stream_id, bytes, fin);
    if (dropped > 0) ngtcp2_conn_extend_max_offset(c.conn_.get(), dropped);
    return 0;
  }

  static int stream_reset(ngtcp2_conn* /*conn*/, std::int64_t stream_id, std::uint64_t /*size*/,
                          std::uint64_t /*code*/, void* user_data, void* /*stream_user_data*/) {
    ClientConnection& c = self(user_data);
    if (stream_id == c.bidi_id_) {
      c.bidi_ended_ = true;
    } else {
      c.uni_.reset(stream_id);
    }
    return 0;
  }

  // The library is done with a stream. The server may open one more unidirectional stream for
  // each the read loop has taken and the library has closed, whichever comes last: the server
  // never runs more than the window ahead of the read loop, and the library frees each stream.
  static int stream_close(ngtcp2_conn* /*conn*/, std::uint32_t /*flags*/, std::int64_t stream_id,
                          std::uint64_t /*code*/, void* user_data, void* /*stream_user_data*/) {
    ClientConnection& c = self(user_data);
    if (is_server_uni(stream_id) && c.uni_.close(stream_id)) {
      ngtcp2_conn_extend_max_streams_uni(c.conn_.get(), 1);
    }
    return 0;
  }

  static int acked_stream_data_offset(ngtcp2_conn* /*conn*/, std::int64_t stream_id,
                                      std::uint64_t offset, std::uint64_t size, void* user_data,
                                      void* /*stream_user_data*/) {
    ClientConnection& c = self(user_data);
    if (stream_id != c.bidi_id_) return 0;
    c.bidi_acked_ = std::max(c.bidi_acked_, offset + size);
    // Pieces wholly acknowledged are no longer referenced by the library.
    while (c.bidi_unsent_piece_ > 0 &&
           c.bidi_dropped_ + c.bidi_out_.front().size() <= c.bidi_acked_) {
      c.bidi_dropped_ += c.bidi_out_.front().size();
      c.bidi_out_.pop_front();
      --c.bidi_unsent_piece_;
    }
    return 0;
  }

  static int handshake_completed(ngtcp2_conn* /*conn*/, void* user_data) {
    ClientConnection& c = self(user_data);
    if (auto agreed = check_alpn(c.tls_.session.get()); !agreed) {
      c.status_ = Error::msg(std::string(agreed.error().message()));
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    // Pacing needs an RTT sample, which exists only from here on.
    c.pacing_ready_ = true;
    return 0;
  }
};

// The connection goes first: it is tied to the TLS session, and nothing it might still call back
// may find the stream queue gone.
ClientConnection::~ClientConnection() {
  conn_.reset();
}

Result<std::unique_ptr<ClientConnection>> ClientConnection::create(
    const QuicServer& server, const boost::asio::ip::udp::endpoint& local,
    gnutls_certificate_credentials_t credentials, std::uint64_t now, const ngtcp2_mem* memory) {
  std::unique_ptr<ClientConnection> c(new ClientConnection());
  auto tls = client_session(credentials, server.server_name);
  if (!tls) return tls.error();
  c->tls_ = std::move(*tls);
  if (ngtcp2_crypto_gnutls_configure_client_session(c->tls_.session.get()) != 0) {
    return Error::msg("TLS error: cannot set up the session for QUIC");
  }

  ngtcp2_callbacks callbacks{};
  set_common_callbacks(callbacks);
  callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
  callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
  callbacks.recv_stream_data = ClientCallbacks::recv_stream_data;
  callbacks.stream_reset = ClientCallbacks::stream_reset;
  callbacks.stream_close = ClientCallbacks::stream_close;
  callbacks.acked_stream_data_offset = ClientCallbacks::acked_stream_data_offset;
  callbacks.handshake_completed = ClientCallbacks::handshake_completed;

  ngtcp2_cid dcid{};
  ngtcp2_cid scid{};
  if (!random_cid(dcid) || !random_cid(scid)) {
    return Error::msg("QUIC error: no random connection id");
  }

  ngtcp2_path_storage_zero(&c->path_);
  c->path_.path.local = to_ngtcp2_addr(local, c->path_.local_addrbuf);
  c->path_.path.remote = to_ngtcp2_addr(server.address, c->path_.remote_addrbuf);

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = now;
  settings.max_tx_udp_payload_size = MAX_PACKET;
  settings.handshake_timeout = HANDSHAKE_TIMEOUT;

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  params.initial_max_stream_data_bidi_local = STREAM_WINDOW;
  params.initial_max_stream_data_uni = STREAM_WINDOW;
  params.initial_max_data = CONNECTION_WINDOW;
  params.initial_max_streams_uni = UNI_STREAMS;
  params.initial_max_streams_bidi = 0;
  params.max_udp_payload_size = MAX_RECEIVED_DATAGRAM;
  params.max_idle_timeout = IDLE_TIMEOUT;

  ngtcp2_conn* raw = nullptr;
  const int rv = ngtcp2_conn_client_new(&raw, &dcid, &scid, &c->path_.path, NGTCP2_PROTO_VER_V1,
                                        &callbacks, &settings, &params, memory, c.get());
  if (rv != 0) return Error::msg(fmt::format("QUIC error: {}", ngtcp2_strerror(rv)));
  c->conn_.reset(raw);
  attach_tls(raw, c->conn_ref_, c->tls_.session.get());
  return c;
}

Result<void> ClientConnection::fail(std::string text) {
  if (status_) status_ = Error::msg(std::move(text));
  return status_;
}

Result<void> ClientConnection::fail_with(int liberr) {
  // A TLS failure says more in GnuTLS's words (for example a certificate that was refused).
  if (liberr == NGTCP2_ERR_CRYPTO) {
    const int tls = ngtcp2_conn_get_tls_error(conn_.get());
    if (tls != 0) return fail(fmt::format("TLS error: {}", gnutls_strerror(tls)));
    const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_.get());
    if (alert != 0) {
      return fail(fmt::format(
          "TLS error: {}", gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert))));
    }
  }
  if (liberr == NGTCP2_ERR_DRAINING || liberr == NGTCP2_ERR_CLOSING) {
    const CloseReason peer = close_reason(conn_.get());
    if (peer.application) {
      return fail(fmt::format("closed by peer: {} {}", peer.code, peer.reason));
    }
    return fail(fmt::format("connection closed: code {:#x} {}", peer.code, peer.reason));
  }
  if (liberr == NGTCP2_ERR_IDLE_CLOSE) return fail("timed out");
  if (liberr == NGTCP2_ERR_HANDSHAKE_TIMEOUT) return fail("timed out during the handshake");
  return fail(fmt::format("QUIC error: {}", ngtcp2_strerror(liberr)));
}

Result<void> ClientConnection::receive(std::span<const std::uint8_t> datagram, std::uint64_t now) {
  if (!status_) return status_;
  ngtcp2_pkt_info info{};
  const int rv =
      ngtcp2_conn_read_pkt(conn_.get(), &path_.path, &info, datagram.data(), datagram.size(), now);
  if (rv != 0) return fail_with(rv);
  return {};
}

Result<void> ClientConnection::write(OutgoingPackets& out, std::uint64_t now) {
  if (!status_) return status_;
  // The bidirectional stream's queued bytes first, as far as its credit goes.
  while (bidi_id_ >= 0 && bidi_unsent_piece_ < bidi_out_.size()) {
    const std::size_t start = out.bytes.size();
    out.bytes.resize(start + MAX_PACKET);
    const std::string& piece = bidi_out_[bidi_unsent_piece_];
    ngtcp2_vec data{
        reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data())) + bidi_unsent_offset_,
        piece.size() - bidi_unsent_offset_};
    ngtcp2_pkt_info info{};
    ngtcp2_ssize accepted = -1;
    const ngtcp2_ssize written = ngtcp2_conn_writev_stream(
        conn_.get(), &path_.path, &info, out.bytes.data() + start, MAX_PACKET, &accepted,
        NGTCP2_WRITE_STREAM_FLAG_NONE, bidi_id_, &data, 1, now);
    if (written < 0) {
      out.bytes.resize(start);
      // Nothing more of the stream can go now; other frames may.
      if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED || written == NGTCP2_ERR_STREAM_SHUT_WR) break;
      return fail_with(static_cast<int>(written));
    }
    if (accepted > 0) {
      bidi_unsent_offset_ += static_cast<std::size_t>(accepted);
      if (bidi_unsent_offset_ == piece.size()) {
        ++bidi_unsent_piece_;
        bidi_unsent_offset_ = 0;
      }
    }
    if (written == 0) {
      out.bytes.resize(start);
      break;
    }
    out.bytes.resize(start + static_cast<std::size_t>(written));
    out.sizes.push_back(static_cast<std::size_t>(written));
  }
  if (const int rv = append_packets(conn_.get(), &path_.path, out, now); rv != 0) {
    return fail_with(rv);
  }
  if (pacing_ready_) ngtcp2_conn_update_pkt_tx_time(conn_.get(), now);
  return {};
}

std::uint64_t ClientConnection::expiry() const {
  return ngtcp2_conn_get_expiry(conn_.get());
}

Result<void> ClientConnection::on_expiry(std::uint64_t now) {
  if (!status_) return status_;
  const int rv = ngtcp2_conn_handle_expiry(conn_.get(), now);
  if (rv != 0) return fail_with(rv);
  return {};
}

bool ClientConnection::handshake_completed() const {
  return ngtcp2_conn_get_handshake_completed(conn_.get()) != 0;
}

Result<void> ClientConnection::open_bidi() {
  const int rv = ngtcp2_conn_open_bidi_stream(conn_.get(), &bidi_id_, nullptr);
  if (rv != 0) return Error::msg(fmt::format("QUIC error: {}", ngtcp2_strerror(rv)));
  return {};
}

void ClientConnection::send(std::string_view bytes) {
  bidi_out_.emplace_back(bytes);
}

void ClientConnection::consumed(std::int64_t stream_id, std::size_t bytes) {
  ngtcp2_conn_extend_max_stream_offset(conn_.get(), stream_id, bytes);
  ngtcp2_conn_extend_max_offset(conn_.get(), bytes);
}

void ClientConnection::finish_head() {
  const std::int64_t id = uni_.head_id();
  const UniStreamQueue::Stream* head = uni_.head();
  if (head == nullptr || (!head->fin && !head->reset)) {
    // Stop the server sending the rest of a message that will not be read.
    ngtcp2_conn_shutdown_stream_read(conn_.get(), 0, id, 0);
  }
  const UniStreamQueue::Taken taken = uni_.pop();
  // Closed before it was taken: its stream credit was held back until now (see stream_close).
  if (taken.closed) ngtcp2_conn_extend_max_streams_uni(conn_.get(), 1);
  if (taken.unread > 0) ngtcp2_conn_extend_max_offset(conn_.get(), taken.unread);
}

Result<void> ClientConnection::close(std::uint64_t code, std::string_view reason,
                                     OutgoingPackets& out, std::uint64_t now) {
  if (const int rv = append_application_close(conn_.get(), &path_.path, code, reason, out, now);
      rv != 0) {
    return Error::msg(fmt::format("QUIC error: {}", ngtcp2_strerror(rv)));
  }
  return {};
}

}  // namespace orvane

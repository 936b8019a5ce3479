/*
 * Joins an ngtcp2 connection to GnuTLS and turns what it wants to send into packets laid back to
 * back. The callbacks go into the table first; once connection and session exist, `attach_tls`
 * links them in both directions. Both packet writers go through one helper, which keeps the byte
 * buffer and the list of sizes in step.
 */
#include "quic/ngtcp2_glue.hpp"

#include "quic/client_connection.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cstring>

namespace orvane {

namespace {

void random_bytes(std::uint8_t* dest, std::size_t size, const ngtcp2_rand_ctx* /*ctx*/) {
  gnutls_rnd(GNUTLS_RND_RANDOM, dest, size);
}

// The library picks the id's length, while the reset token has a fixed one. A nonzero return tells
// the library that the callback failed.
int new_connection_id(ngtcp2_conn* /*conn*/, ngtcp2_cid* cid, std::uint8_t* token,
                      std::size_t length, void* /*user_data*/) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, length) != 0) return NGTCP2_ERR_CALLBACK_FAILURE;
  cid->datalen = length;
  if (gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) {
    return NGTCP2_ERR_CALLBACK_FAILURE;
  }
  return 0;
}

// The way back from a TLS session to its connection; relies on `attach_tls` having stored the
// connection in `user_data`.
ngtcp2_conn* conn_of(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<ngtcp2_conn*>(ref->user_data);
}

// Appends one packet made by `write` (which returns its size, 0 for none, or an error).
template <class Write>
ngtcp2_ssize append_one(OutgoingPackets& out, Write&& write) {
  const std::size_t start = out.bytes.size();
  // Room for a full packet is made first and the unused tail cut off afterwards: with 1200 bytes
  // present the buffer grows to 2652, and a 100-byte packet leaves 1300. Growing may move the
  // storage, so the write pointer is taken only after it.
  out.bytes.resize(start + MAX_PACKET);
  const ngtcp2_ssize written = write(out.bytes.data() + start);
  // Nothing written or an error restores the old length, so the sizes still add up to the bytes.
  if (written <= 0) {
    out.bytes.resize(start);
    return written;
  }
  out.bytes.resize(start + static_cast<std::size_t>(written));
  out.sizes.push_back(static_cast<std::size_t>(written));
  return written;
}

}  // namespace

void set_common_callbacks(ngtcp2_callbacks& callbacks) {
  callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
  callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
  callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
  callbacks.update_key = ngtcp2_crypto_update_key_cb;
  callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  callbacks.rand = random_bytes;
  callbacks.get_new_connection_id = new_connection_id;
}

bool random_cid(ngtcp2_cid& cid) {
  cid.datalen = CID_LENGTH;
  return gnutls_rnd(GNUTLS_RND_RANDOM, cid.data, CID_LENGTH) == 0;
}

ngtcp2_addr to_ngtcp2_addr(const boost::asio::ip::udp::endpoint& endpoint,
                           ngtcp2_sockaddr_union& storage) {
  std::memcpy(&storage, endpoint.data(), endpoint.size());
  ngtcp2_addr addr{};
  // The result points into `storage`, which must therefore stay alive and in place while the
  // address is in use.
  addr.addr = &storage.sa;
  addr.addrlen = static_cast<ngtcp2_socklen>(endpoint.size());
  return addr;
}

void attach_tls(ngtcp2_conn* conn, ngtcp2_crypto_conn_ref& ref, void* session) {
  ref.get_conn = conn_of;
  ref.user_data = conn;
  // The session keeps the address of `ref`, not a copy, so `ref` must not move either.
  gnutls_session_set_ptr(static_cast<gnutls_session_t>(session), &ref);
  ngtcp2_conn_set_tls_native_handle(conn, session);
}

int append_packets(ngtcp2_conn* conn, ngtcp2_path* path, OutgoingPackets& out, std::uint64_t now) {
  for (;;) {
    const ngtcp2_ssize written = append_one(out, [&](std::uint8_t* dest) {
      ngtcp2_pkt_info info{};
      return ngtcp2_conn_write_pkt(conn, path, &info, dest, MAX_PACKET, now);
    });
    // Zero means the library has nothing more to send now and ends the loop as success. Packets
    // appended before an error stay in `out`.
    if (written <= 0) return static_cast<int>(written);
  }
}

int append_application_close(ngtcp2_conn* conn, ngtcp2_path* path, std::uint64_t code,
                             std::string_view reason, OutgoingPackets& out, std::uint64_t now) {
  ngtcp2_ccerr ccerr;
  ngtcp2_ccerr_default(&ccerr);
  // The close record refers to the reason's bytes, which need to live only until the packet is
  // written below.
  ngtcp2_ccerr_set_application_error(
      &ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
  const ngtcp2_ssize written = append_one(out, [&](std::uint8_t* dest) {
    ngtcp2_pkt_info info{};
    return ngtcp2_conn_write_connection_close(conn, path, &info, dest, MAX_PACKET, &ccerr, now);
  });
  return written < 0 ? static_cast<int>(written) : 0;
}

CloseReason close_reason(ngtcp2_conn* conn) {
  const ngtcp2_ccerr& ccerr = *ngtcp2_conn_get_ccerr(conn);
  // Application and transport errors number their codes separately, so the code means little
  // without the flag.
  return {ccerr.type == NGTCP2_CCERR_TYPE_APPLICATION, ccerr.error_code,
          std::string_view(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen)};
}

}  // namespace orvane

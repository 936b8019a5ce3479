#pragma once

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// What both ends of a QUIC connection need from ngtcp2 beyond their own roles: the crypto helper's
// callbacks, randomness, addresses and the packets that carry no stream data.
namespace orvane {

struct OutgoingPackets;

// The largest packet written: it fits an Ethernet MTU over IPv6.
inline constexpr std::size_t MAX_PACKET = 1452;
inline constexpr std::size_t CID_LENGTH = 16;

// The crypto helper's callbacks shared by client and server, plus randomness and new connection
// ids; each side adds its initial-packet callback and its stream callbacks.
void set_common_callbacks(ngtcp2_callbacks& callbacks);

// A random connection id of CID_LENGTH bytes; false when no randomness is to be had.
bool random_cid(ngtcp2_cid& cid);

// The endpoint copied into `storage`, as the library takes it.
ngtcp2_addr to_ngtcp2_addr(const boost::asio::ip::udp::endpoint& endpoint,
                           ngtcp2_sockaddr_union& storage);

// Ties a TLS session to the connection for the crypto helper: `ref` must outlive the session.
void attach_tls(ngtcp2_conn* conn, ngtcp2_crypto_conn_ref& ref, void* session);

// Appends the packets the connection has to send that carry no stream data (handshake,
// acknowledgements, flow credit); 0 or the library's error.
int append_packets(ngtcp2_conn* conn, ngtcp2_path* path, OutgoingPackets& out, std::uint64_t now);

// Appends the packet that closes the connection with an application code and reason; 0 or the
// library's error.
int append_application_close(ngtcp2_conn* conn, ngtcp2_path* path, std::uint64_t code,
                             std::string_view reason, OutgoingPackets& out, std::uint64_t now);

// How the peer closed the connection, read after the library reported draining or closing.
struct CloseReason {
  bool application = false;
  std::uint64_t code = 0;
  std::string_view reason;  // points into the library's connection
};
CloseReason close_reason(ngtcp2_conn* conn);

}  // namespace orvane

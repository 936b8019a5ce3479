#pragma once

#include "util/error.hpp"

#include <gnutls/gnutls.h>

#include <memory>
#include <optional>
#include <string>

namespace orvane {

struct TlsCredentialsDeleter {
  void operator()(gnutls_certificate_credentials_t credentials) const {
    gnutls_certificate_free_credentials(credentials);
  }
};
using TlsCredentials =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, TlsCredentialsDeleter>;

struct TlsSessionDeleter {
  void operator()(gnutls_session_t session) const { gnutls_deinit(session); }
};
using TlsSession = std::unique_ptr<std::remove_pointer_t<gnutls_session_t>, TlsSessionDeleter>;

// Trusted roots: the file named by SSL_CERT_FILE when that variable is set (as OpenSSL does for
// wss; GnuTLS does not read it by itself), else the system store.
Result<TlsCredentials> client_credentials();

// The same from an explicit file, or the system store when `trust_file` is nothing.
Result<TlsCredentials> client_credentials(const std::optional<std::string>& trust_file);

// A client session and the name it verifies (GnuTLS keeps a pointer to it, not a copy).
struct ClientTls {
  std::unique_ptr<const std::string> server_name;
  TlsSession session;  // after the name: goes first
};

// A client session for the alert server: TLS 1.3 only, the ALPN "tessaline-alerts" required, no
// client certificate, the chain and the name `server_name` verified during the handshake. The
// name goes out as SNI only when it is a DNS name, never for an address literal.
// `flags` are added to GNUTLS_CLIENT (the QUIC helper needs none of its own).
Result<ClientTls> client_session(gnutls_certificate_credentials_t credentials,
                                 std::string server_name, unsigned flags = 0);

// After the handshake: whether the server agreed to "tessaline-alerts". GnuTLS lets a client
// handshake succeed when the server simply answers without ALPN, so this is checked apart.
Result<void> check_alpn(gnutls_session_t session);

// GnuTLS's text for an error code, in the form "TLS error: <text>".
Error tls_error(int code);

}  // namespace orvane

/*
 * Builds the GnuTLS client side of a QUIC connection: credentials holding the trusted roots, then
 * a session set up from them, with a check of the agreed protocol for after the handshake. Owning
 * handles take over each raw GnuTLS object as soon as it exists, so a later failure frees it on
 * return. Failures come back as errors carrying GnuTLS's own text.
 */
#include "quic/tls_client.hpp"

#include "quic/protocol.hpp"

#include <fmt/format.h>

#include <boost/asio/ip/address.hpp>

#include <cstdlib>

namespace orvane {

namespace {

// TLS 1.3 only: QUIC carries no other version.
constexpr const char* TLS13_ONLY = "NORMAL:-VERS-ALL:+VERS-TLS1.3";

bool is_address_literal(const std::string& name) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(name, ec);
  return !ec;
}

}  // namespace

Error tls_error(int code) {
  return Error::msg(fmt::format("TLS error: {}", gnutls_strerror(code)));
}

Result<void> check_alpn(gnutls_session_t session) {
  gnutls_datum_t selected{};
  // The selected name is not null-terminated, so it is compared by its size.
  if (gnutls_alpn_get_selected_protocol(session, &selected) == 0 &&
      std::string_view(reinterpret_cast<const char*>(selected.data), selected.size) == QUIC_ALPN) {
    return {};
  }
  return Error::msg(
      fmt::format("TLS error: the server did not agree to the {} protocol", QUIC_ALPN));
}

Result<TlsCredentials> client_credentials(const std::optional<std::string>& trust_file) {
  gnutls_certificate_credentials_t raw = nullptr;
  if (const int rv = gnutls_certificate_allocate_credentials(&raw); rv != GNUTLS_E_SUCCESS) {
    return tls_error(rv);
  }
  TlsCredentials credentials(raw);
  const int loaded = trust_file ? gnutls_certificate_set_x509_trust_file(raw, trust_file->c_str(),
                                                                         GNUTLS_X509_FMT_PEM)
                                : gnutls_certificate_set_x509_system_trust(raw);
  // On success the loaders return the number of certificates, so only a negative value is an
  // error; zero passes here.
  if (loaded < 0) {
    if (trust_file) {
      return tls_error(loaded).context(
          fmt::format("cannot read trusted certificates from {}", *trust_file));
    }
    return tls_error(loaded).context("cannot read the system's trusted certificates");
  }
  return credentials;
}

Result<TlsCredentials> client_credentials() {
  const char* file = std::getenv("SSL_CERT_FILE");
  // An empty variable counts as unset and leads to the system store.
  if (file != nullptr && *file != '\0') return client_credentials(std::string(file));
  return client_credentials(std::nullopt);
}

Result<ClientTls> client_session(gnutls_certificate_credentials_t credentials,
                                 std::string server_name, unsigned flags) {
  // Held on the heap so that its characters stay at one address when ClientTls is moved; a short
  // string moved by value would take its inline characters along and leave GnuTLS's pointer stale.
  auto name = std::make_unique<const std::string>(std::move(server_name));
  gnutls_session_t raw = nullptr;
  if (const int rv = gnutls_init(&raw, GNUTLS_CLIENT | flags); rv != GNUTLS_E_SUCCESS) {
    return tls_error(rv);
  }
  TlsSession session(raw);
  if (const int rv = gnutls_priority_set_direct(raw, TLS13_ONLY, nullptr); rv < 0) {
    return tls_error(rv);
  }
  // GnuTLS keeps a pointer to the credentials, so the caller must keep them alive until the
  // session is gone.
  if (const int rv = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials); rv < 0) {
    return tls_error(rv);
  }
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(QUIC_ALPN.data())),
                      static_cast<unsigned>(QUIC_ALPN.size())};
  if (const int rv = gnutls_alpn_set_protocols(raw, &alpn, 1, GNUTLS_ALPN_MANDATORY); rv < 0) {
    return tls_error(rv);
  }
  // SNI carries DNS names only. An address is still verified against the certificate below.
  if (!is_address_literal(*name)) {
    const int rv = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, name->data(), name->size());
    if (rv < 0) return tls_error(rv);
  }
  // Chain and name (or address) checked by GnuTLS itself during the handshake.
  gnutls_session_set_verify_cert(raw, name->c_str(), 0);
  return ClientTls{std::move(name), std::move(session)};
}

}  // namespace orvane

/*
 * Checks which servers the client's TLS settings accept, by running real GnuTLS handshakes in
 * memory. Two strings act as the network: each side appends to one and reads from the other, and a
 * loop lets the two sides take turns. Certificates come from two CAs, of which the client is told
 * to trust one. The tests vary the certificate, name, TLS version and ALPN protocol, and the
 * source of the trusted certificates.
 */
#include "quic/tls_client.hpp"
#include "quic/protocol.hpp"
#include "test_ca.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace orvane {
namespace {

// One end of an in-memory TLS connection: what it reads and where it writes.
struct End {
  // Needed by the read callback, which reports an empty input through the session.
  gnutls_session_t session = nullptr;
  std::string* in = nullptr;
  std::string* out = nullptr;
};

// Takes the whole block each time, since a string has no full state; a handshake can therefore
// wait only for input.
ssize_t push(gnutls_transport_ptr_t ptr, const void* data, size_t size) {
  auto* end = static_cast<End*>(ptr);
  end->out->append(static_cast<const char*>(data), size);
  return static_cast<ssize_t>(size);
}

ssize_t pull(gnutls_transport_ptr_t ptr, void* data, size_t size) {
  auto* end = static_cast<End*>(ptr);
  if (end->in->empty()) {
    // Nothing to read yet is not the end of the stream: returning 0 would mean that the peer has
    // closed. With EAGAIN, gnutls_handshake returns GNUTLS_E_AGAIN and can be called again once
    // the other side has written.
    gnutls_transport_set_errno(end->session, EAGAIN);
    return -1;
  }
  // May give less than was asked for; GnuTLS then calls again for the rest.
  const size_t n = std::min(size, end->in->size());
  std::memcpy(data, end->in->data(), n);
  end->in->erase(0, n);
  return static_cast<ssize_t>(n);
}

// The session keeps the address of the end, not a copy, so the end must stay in place for as long
// as the session reads or writes.
void attach(End& end) {
  gnutls_transport_set_ptr(end.session, &end);
  gnutls_transport_set_push_function(end.session, push);
  gnutls_transport_set_pull_function(end.session, pull);
}

// A GnuTLS server with a certificate, a set of versions and an ALPN list of its own.
struct TestServer {
  // Declared before the session and so destroyed after it: the session refers to these credentials
  // and does not own them.
  TlsCredentials credentials;
  TlsSession session;
  TestServer(const std::string& cert, const std::string& key, const char* priority,
             const char* alpn) {
    gnutls_certificate_credentials_t raw_credentials = nullptr;
    EXPECT_EQ(gnutls_certificate_allocate_credentials(&raw_credentials), 0);
    // Ownership passes to the member at once, so the credentials are freed whatever the later
    // checks find.
    credentials.reset(raw_credentials);
    EXPECT_EQ(gnutls_certificate_set_x509_key_file(raw_credentials, cert.c_str(), key.c_str(),
                                                   GNUTLS_X509_FMT_PEM),
              0);
    gnutls_session_t raw = nullptr;
    EXPECT_EQ(gnutls_init(&raw, GNUTLS_SERVER), 0);
    session.reset(raw);
    EXPECT_EQ(gnutls_priority_set_direct(raw, priority, nullptr), 0);
    EXPECT_EQ(gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, raw_credentials), 0);
    gnutls_datum_t protocol{reinterpret_cast<unsigned char*>(const_cast<char*>(alpn)),
                            static_cast<unsigned>(std::strlen(alpn))};
    // With flags 0 a protocol mismatch does not stop the handshake on the server's side; the
    // client has to notice it.
    EXPECT_EQ(gnutls_alpn_set_protocols(raw, &protocol, 1, 0), 0);
  }
};

struct Handshake {
  int client = 0;                  // the client's last result: 0 when done
  std::optional<std::string> sni;  // the name the server saw
  std::string alpn;                // the protocol the client agreed
  gnutls_protocol_t version = GNUTLS_VERSION_UNKNOWN;
};

// Runs both sides in one thread until the outcome is known. The client speaks first and gets
// GNUTLS_E_AGAIN, the server answers, and a later turn lets each finish. The results start as
// GNUTLS_E_AGAIN so that both sides get a first turn.
Handshake handshake(gnutls_session_t client, gnutls_session_t server) {
  std::string to_client;
  std::string to_server;
  End client_end{client, &to_client, &to_server};
  End server_end{server, &to_server, &to_client};
  attach(client_end);
  attach(server_end);
  Handshake result;
  int server_rv = GNUTLS_E_AGAIN;
  result.client = GNUTLS_E_AGAIN;
  // The limit ends the case where the server has failed and the client keeps waiting for bytes:
  // its result then stays nonzero, which counts as a refusal.
  for (int round = 0; round < 50; ++round) {
    if (result.client != 0) result.client = gnutls_handshake(client);
    if (server_rv != 0) server_rv = gnutls_handshake(server);
    const bool client_over = result.client == 0 || gnutls_error_is_fatal(result.client) != 0;
    const bool server_over = server_rv == 0 || gnutls_error_is_fatal(server_rv) != 0;
    // A client that is done is not enough, because the server still has to read its last message.
    // A client that has failed ends the loop at once, as nothing more can change its result.
    if (client_over && (server_over || result.client != 0)) break;
  }
  char name[256];
  size_t size = sizeof name;
  unsigned type = 0;
  // Asked of the server, so it shows what was really sent. The call fails when the client sent no
  // name, and the field stays empty.
  if (gnutls_server_name_get(server, name, &size, &type, 0) == 0) result.sni.emplace(name, size);
  gnutls_datum_t selected{};
  if (gnutls_alpn_get_selected_protocol(client, &selected) == 0) {
    result.alpn.assign(reinterpret_cast<const char*>(selected.data), selected.size);
  }
  result.version = gnutls_protocol_get_version(client);
  return result;
}

class QuicTlsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new test::TestCa();
    ca_->issue("local", "DNS:localhost,IP:127.0.0.1,IP:::1");
    ca_->issue("other", "DNS:other.example");
    stranger_ = new test::TestCa();
    // The same file name and the same host names as the trusted CA's certificate, so that the
    // issuer is the one thing that can cause a refusal.
    stranger_->issue("local", "DNS:localhost,IP:127.0.0.1,IP:::1");
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete stranger_;
  }
  static test::TestCa* ca_;
  static test::TestCa* stranger_;
};
test::TestCa* QuicTlsClient::ca_ = nullptr;
test::TestCa* QuicTlsClient::stranger_ = nullptr;

struct TlsCase {
  std::string what;
  std::string server_name;
  std::string certificate;  // in the trusted CA's directory, or "stranger"
  const char* server_versions;
  const char* server_alpn;
  bool accepted;
  // Empty has two meanings: in an accepted case the server must have seen no name, in a refused
  // case the name is not compared.
  std::optional<std::string> sni;
};

TEST_F(QuicTlsClient, VerifiesChainNameVersionAndProtocol) {
  const char* any = "NORMAL";
  // Removes all versions and adds back TLS 1.2 alone, leaving the server unable to agree on 1.3.
  const char* tls12 = "NORMAL:-VERS-ALL:+VERS-TLS1.2";
  const std::string ours(QUIC_ALPN);
  const TlsCase cases[] = {
      {"a DNS name", "localhost", "local", any, ours.c_str(), true, "localhost"},
      {"an IPv4 literal, no SNI", "127.0.0.1", "local", any, ours.c_str(), true, std::nullopt},
      {"an IPv6 literal, no SNI", "::1", "local", any, ours.c_str(), true, std::nullopt},
      {"a certificate for another name", "localhost", "other", any, ours.c_str(), false,
       "localhost"},
      {"an address the certificate lacks", "127.0.0.2", "local", any, ours.c_str(), false,
       std::nullopt},
      {"an untrusted CA", "localhost", "stranger", any, ours.c_str(), false, "localhost"},
      {"TLS 1.2 only", "localhost", "local", tls12, ours.c_str(), false, std::nullopt},
      {"another protocol", "localhost", "local", any, "h3", false, std::nullopt},
  };
  // One set of credentials serves all the cases and outlives their sessions; each case gets a new
  // server and client session, since a handshake cannot be repeated with used ones.
  auto credentials = client_credentials(ca_->ca_file());
  ASSERT_TRUE(credentials) << credentials.error().report();
  for (const auto& c : cases) {
    const test::TestCa& issuer = c.certificate == "stranger" ? *stranger_ : *ca_;
    const std::string cert = c.certificate == "stranger" ? "local" : c.certificate;
    TestServer server(issuer.path(cert + ".pem"), issuer.path(cert + ".key"), c.server_versions,
                      c.server_alpn);
    auto client = client_session(credentials->get(), c.server_name);
    ASSERT_TRUE(client) << client.error().report();
    EXPECT_EQ(*client->server_name, c.server_name);
    const Handshake result = handshake(client->session.get(), server.session.get());
    // GnuTLS completes a handshake with a server that answers without ALPN; check_alpn refuses it.
    const bool agreed = result.client == 0 && check_alpn(client->session.get());
    EXPECT_EQ(agreed, c.accepted) << c.what << ": " << gnutls_strerror(result.client);
    if (c.accepted) {
      EXPECT_EQ(result.alpn, QUIC_ALPN) << c.what;
      EXPECT_EQ(result.version, GNUTLS_TLS1_3) << c.what;
    }
    // A refused handshake may stop before the server has read a name, so it is compared only where
    // the row states one.
    if (c.accepted || c.sni) {
      EXPECT_EQ(result.sni, c.sni) << c.what;
    }
  }
}

TEST_F(QuicTlsClient, TrustComesFromSslCertFileWhenSet) {
  ::setenv("SSL_CERT_FILE", ca_->ca_file().c_str(), 1);
  // The variable is read during this call, so it is set just around it, and the second call falls
  // back to the system's certificates.
  auto from_file = client_credentials();
  ::unsetenv("SSL_CERT_FILE");
  auto from_system = client_credentials();
  ASSERT_TRUE(from_file) << from_file.error().report();
  ASSERT_TRUE(from_system) << from_system.error().report();

  // The same server is offered to both: the client with the file must accept it and the one with
  // the system's certificates must refuse it, which shows that the variable replaced the trust and
  // did not merely load.
  for (auto* credentials : {from_file->get(), from_system->get()}) {
    TestServer server(ca_->path("local.pem"), ca_->path("local.key"), "NORMAL",
                      std::string(QUIC_ALPN).c_str());
    auto client = client_session(credentials, "localhost");
    ASSERT_TRUE(client);
    const bool accepted = handshake(client->session.get(), server.session.get()).client == 0;
    EXPECT_EQ(accepted, credentials == from_file->get()) << "the test CA is in no system store";
  }
}

TEST_F(QuicTlsClient, AnUnreadableTrustFileIsAnError) {
  auto credentials = client_credentials(std::string("/nonexistent/ca.pem"));
  ASSERT_FALSE(credentials);
  EXPECT_EQ(credentials.error().message(),
            "cannot read trusted certificates from /nonexistent/ca.pem");
  // The chain holds the message with the path first, then the cause from the TLS library. Only the
  // cause's prefix is compared, as its wording belongs to the library.
  ASSERT_EQ(credentials.error().chain().size(), 2U);
  EXPECT_TRUE(credentials.error().chain()[1].starts_with("TLS error: "));
}

}  // namespace
}  // namespace orvane

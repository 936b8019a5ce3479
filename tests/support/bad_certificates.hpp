#pragma once

#include "test_ca.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::test {

// The start of the line the WebSocket feed logs when it refuses a server's certificate; OpenSSL's
// reason follows it.
inline const std::string WSS_REFUSED =
    "WebSocket error: TLS error: certificate verify failed (SSL routines): ";

// A server certificate that a client trusting one CA must refuse when it connects to `host`.
struct BadCertificate {
  const char* name;
  const char* fault;  // the reliability row's wording
  // Makes the certificate and key the server presents; their path without ".pem" or ".key".
  std::function<std::string(const TestCa& trusted, const TestCa& untrusted)> issue;
  const char* reason;  // OpenSSL's verification result, as the log line ends
  const char* host = "localhost";
};

// A name that is not the host's, an expired certificate, an authority nobody trusts; each for
// "localhost".
const std::vector<BadCertificate>& bad_certificates();

void PrintTo(const BadCertificate& bad, std::ostream* out);
std::string bad_certificate_name(const testing::TestParamInfo<BadCertificate>& param);

}  // namespace orvane::test

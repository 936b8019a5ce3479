/*
 * Supplies the table of refused certificates for parameterised tests, built once on the first
 * call. Each case issues its files under the name "bad" from one of the two authorities and
 * returns their path.
 */
#include "bad_certificates.hpp"

namespace orvane::test {

const std::vector<BadCertificate>& bad_certificates() {
  static const std::vector<BadCertificate> all = {
      {"WrongName", "TLS: certificate for another host name",
       [](const TestCa& trusted, const TestCa&) {
         trusted.issue("bad", "DNS:elsewhere.example");
         return trusted.path("bad");
       },
       "hostname mismatch"},
      {"Expired", "TLS: expired certificate",
       [](const TestCa& trusted, const TestCa&) {
         trusted.issue("bad", "DNS:localhost", -1);
         return trusted.path("bad");
       },
       "certificate has expired"},
      {"UnknownAuthority", "TLS: certificate of an unknown authority",
       [](const TestCa&, const TestCa& untrusted) {
         // The name matches the host, so only the issuer is wrong.
         untrusted.issue("bad", "DNS:localhost");
         return untrusted.path("bad");
       },
       "unable to get local issuer certificate"},
  };
  return all;
}

void PrintTo(const BadCertificate& bad, std::ostream* out) {
  *out << bad.name;
}

// GoogleTest allows no spaces or colons in test names, which rules out `fault`.
std::string bad_certificate_name(const testing::TestParamInfo<BadCertificate>& param) {
  return param.param.name;
}

}  // namespace orvane::test

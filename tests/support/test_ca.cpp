/*
 * Builds a throwaway certificate authority by running openssl in a temporary directory. The
 * constructor makes the self-signed CA key and certificate that issue later signs with; issue
 * makes a key and a request, then signs the request.
 */
#include "test_ca.hpp"

#include "process.hpp"

#include <stdexcept>
#include <vector>

namespace orvane::test {

namespace {

void run(const std::vector<std::string>& argv) {
  const auto result = run_process(argv);
  if (result.exit_status != 0) throw std::runtime_error("openssl failed: " + result.err);
}

}  // namespace

TestCa::TestCa() {
  run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"),
       "-days", "2", "-subj", "/CN=Orvane QUIC Test CA"});
}

void TestCa::issue(const std::string& name, const std::string& alt_names, int days) const {
  const std::string ext = dir_.write(name + ".ext", "subjectAltName=" + alt_names + "\n");
  run({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj",
       "/CN=" + name});
  // The alternative names are passed at signing because openssl x509 does not copy extensions from
  // a request by default. -CAcreateserial makes the serial file when none exists yet.
  run({"/usr/bin/openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"),
       "-CAkey", path("ca.key"), "-CAcreateserial", "-out", path(name + ".pem"), "-days",
       std::to_string(days), "-extfile", ext});
}

}  // namespace orvane::test

#pragma once

#include "temp_dir.hpp"

#include <string>

namespace orvane::test {

// A CA made with openssl for one test, and server certificates it signs.
class TestCa {
 public:
  TestCa();
  // Makes "<name>.pem" and "<name>.key": a certificate with the given subjectAltName entries
  // (such as "DNS:localhost,IP:127.0.0.1"), valid from now for `days` (-1: expired already).
  void issue(const std::string& name, const std::string& alt_names, int days = 2) const;
  std::string path(const std::string& file) const { return dir_.path() + "/" + file; }
  std::string ca_file() const { return path("ca.pem"); }

 private:
  TempDir dir_;
};

}  // namespace orvane::test

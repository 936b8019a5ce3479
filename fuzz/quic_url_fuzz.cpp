// Any text through parse_quic_url. A server or an error, never a crash. A server's port is the
// number after the URL's last colon, and the server written as the log writes it reads back as
// the same address and port.
//
// Host names go to the system resolver; here it is held to numeric hosts, so that fuzzing never
// sends a name lookup over the network.
#include "fuzz_check.hpp"
#include "quic/quic_url.hpp"

#include <dlfcn.h>
#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto system_resolver = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
  addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
  numeric.ai_flags |= AI_NUMERICHOST;
  return system_resolver(node, service, &numeric, result);
}

using fuzz::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The resolver above is the one in use: a name does not resolve, an address does.
  check(!orvane::parse_quic_url("quic://localhost:4433"));
  check(bool(orvane::parse_quic_url("quic://127.1:4433")));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto server = orvane::parse_quic_url(url);
  if (!server) {
    check(!server.error().message().empty());
    return 0;
  }
  const auto port = orvane::parse_quic_port(url.substr(url.rfind(':') + 1));
  check(bool(port));
  check(*port == server->address.port());
  check(!server->server_name.empty());

  const std::string written = "quic://" + orvane::endpoint_text(server->address);
  const auto again = orvane::parse_quic_url(written);
  check(bool(again));
  check(again->address == server->address);
  check(again->server_name == server->address.address().to_string());
  return 0;
}

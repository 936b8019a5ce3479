#include "options.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>

namespace orvane::sim {
namespace {

// Refuses anything but a loopback address: the server is for local demos and tests only.
std::string loopback_only(const std::string& text) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(text, ec);
  if (ec) return "not an IP address: " + text;
  if (!address.is_loopback()) return "not a loopback address: " + text;
  return {};
}

}  // namespace

ParsedSimOptions parse_sim_options(int argc, const char* const* argv) {
  CLI::App app{"orvane-sim: a local WebSocket server that streams generated trading alerts",
               "orvane-sim"};
  SimOptions options;
  int port = options.port;
  std::uint64_t seed = 0;
  std::uint64_t count = 0;
  std::string api_key;

  app.add_option("--host", options.host, "Loopback address to listen on")
      ->capture_default_str()
      ->check(loopback_only);
  app.add_option("-p,--port", port, "Port to listen on; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_option("-r,--rate", options.rate, "Alerts per second on each connection")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 10000.0));
  auto* seed_option =
      app.add_option("-s,--seed", seed, "Seed for a reproducible stream (random without)");
  auto* count_option =
      app.add_option("-n,--count", count, "Stop each stream after this many alerts");
  auto* key_option =
      app.add_option("--api-key", api_key, "Refuse upgrades whose api_key differs (HTTP 401)");
  app.add_option("--ping-interval", options.ping_interval,
                 "Seconds between application-level pings")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 86400.0));
  app.add_option("--log-level", options.log_level, "trace, debug, info, warn, error or off")
      ->capture_default_str()
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help exits 0; every refusal exits 2, like orvane's own command line.
    return {std::nullopt, app.exit(error) == 0 ? 0 : 2};
  }
  options.port = static_cast<std::uint16_t>(port);
  if (*seed_option) options.seed = seed;
  if (*count_option) options.count = count;
  if (*key_option) options.api_key = api_key;
  return {std::move(options), 0};
}

}  // namespace orvane::sim

/*
 * Turns the command line into the simulator's settings, or into an exit status when there is
 * nothing to run. CLI11 checks options one by one during the parse, with two validators defined
 * here that accept only this machine's addresses. Values whose absence matters are parsed into
 * plain locals and copied into optionals afterwards. Rules that span several options are then
 * checked on the filled settings, so those copies have to come first.
 */
#include "options.hpp"

#include "amqp/uri.hpp"
#include "bench_modes/bench_streams.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>

#include <cstdio>

namespace orvane::sim {
namespace {

// Refuses anything but a loopback address: the server is for local demos and tests only.
std::string loopback_only(const std::string& text) {
  // CLI11 takes an empty string from a validator as acceptance and other text as the error to
  // show. With an error code, make_address reports bad text here instead of throwing, and it
  // resolves no names, so a host name is refused as well.
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(text, ec);
  if (ec) return "not an IP address: " + text;
  if (!address.is_loopback()) return "not a loopback address: " + text;
  return {};
}

// The most alerts a burst holds: each is framed in memory ahead of time (about 1.3 KB).
constexpr std::uint64_t BURST_MAX_COUNT = 1'000'000;

// What the benchmark modes need beyond single options, or nothing when the options agree.
std::string mode_refusal(const SimOptions& options) {
  // The stream mode may run without a count or with a count of 0; the other two modes need a
  // finite, non-zero number.
  if (options.mode == "stream") return {};
  if (!options.count || *options.count == 0) return "--mode " + options.mode + " needs --count";
  // Paced symbols are a "P" and five digits, so the limit keeps each symbol distinct and six
  // characters wide. With --count 100000, paced is refused (over 99999) while burst is accepted.
  const std::uint64_t limit = options.mode == "burst" ? BURST_MAX_COUNT : PACED_MAX_COUNT;
  if (*options.count > limit) {
    return "--mode " + options.mode + " takes at most " + std::to_string(limit) + " alerts";
  }
  return {};
}

// Refuses a broker anywhere but on this machine: made-up alerts must never reach a real exchange.
std::string loopback_broker(const std::string& text) {
  const auto uri = tessaline_common::amqp::parse_amqp_uri(text);
  if (!uri) return "not an AMQP URL: " + std::string(uri.error().message());
  // Let through by name because loopback_only reads numeric addresses only and would refuse it.
  if (uri->host == "localhost") return {};
  const std::string refusal = loopback_only(uri->host);
  return refusal.empty() ? refusal : "the broker must be on this machine: " + refusal;
}

}  // namespace

// Gives either the settings with status 0, or no settings with the status to exit with. Help also
// has status 0, so the presence of settings, not the status, tells whether to go on.
ParsedSimOptions parse_sim_options(int argc, const char* const* argv) {
  CLI::App app{
      "orvane-sim: a local alert server (WebSocket or QUIC) or broker publisher for demos and "
      "tests",
      "orvane-sim"};
  SimOptions options;
  // Wider than the port itself, so that 70000 reaches the range check and is refused rather than
  // being narrowed first.
  int port = options.port;
  std::uint64_t seed = 0;
  std::uint64_t count = 0;
  std::string api_key;
  std::string events;

  app.add_option("--host", options.host, "Loopback address to listen on")
      ->capture_default_str()
      ->check(loopback_only);
  app.add_option("-p,--port", port, "Port to listen on; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  // The lower bound keeps zero out, since the paced period is computed as 1/rate; 0.001 means one
  // alert every 1000 seconds.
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
  // IsMember matches the exact spelling, so later code can compare plain strings, and a mode that
  // is neither "stream" nor "burst" must be "paced".
  app.add_option("--mode", options.mode,
                 "stream: alerts at --rate with news and pings; burst: --count alerts framed "
                 "ahead and written at once; paced: --count alerts at --rate, symbols P00001...")
      ->capture_default_str()
      ->check(CLI::IsMember({"stream", "burst", "paced"}));
  auto* events_option = app.add_option(
      "--events", events,
      "File to write each upgrade and timed write to, with CLOCK_MONOTONIC nanoseconds");
  auto* quic_flag = app.add_flag("--quic", options.quic, "Serve QUIC on UDP instead of WebSocket");
  // The dependency runs one way: --cert without --quic fails in the parse, but --quic without
  // --cert passes it and is caught further down.
  app.add_option("--cert", options.cert, "QUIC: the server's certificate chain (PEM)")
      ->needs(quic_flag);
  app.add_option("--key", options.key, "QUIC: the certificate's private key (PEM)")
      ->needs(quic_flag);
  std::string auth_response;
  std::string script;
  auto* response_option = app.add_option("--auth-response", auth_response,
                                         "QUIC: the line answering an accepted request, "
                                         "without its line feed (a test knob)")
                              ->needs(quic_flag);
  app.add_flag("--end-before-line-feed", options.end_before_line_feed,
               "QUIC: finish the bidirectional stream after the response, with no line feed "
               "(a test knob)")
      ->needs(quic_flag);
  auto* script_option =
      app.add_option("--script", script,
                     "QUIC: file of scripted streams sent after authentication instead of alerts")
          ->needs(quic_flag);
  app.add_option("--idle-timeout", options.idle_timeout, "QUIC: idle time-out in seconds")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 86400.0))
      ->needs(quic_flag);
  std::string amqp_url;
  auto* amqp_option =
      app.add_option("--amqp", amqp_url,
                     "Publish evaluated alerts to this local broker (amqp://...) at --rate "
                     "instead of serving")
          ->check(loopback_broker)
          ->excludes(quic_flag);
  app.add_option("--exchange", options.exchange, "AMQP: the fanout exchange to publish to")
      ->capture_default_str()
      ->needs(amqp_option);
  app.add_option("--malformed", options.malformed,
                 "AMQP: share of bodies (0 to 1) spoiled so that no reader can decode them")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0))
      ->needs(amqp_option);
  std::string write_journal;
  auto* journal_option =
      app.add_option("--write-journal", write_journal,
                     "Write a sample journal of --count alerts (2500 without) at --rate from "
                     "--seed to this file, then exit")
          ->excludes(quic_flag)
          ->excludes(amqp_option);
  app.add_option("--log-level", options.log_level, "trace, debug, info, warn, error or off")
      ->capture_default_str()
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));

  try {
    // Help arrives as an exception too. app.exit prints the help or error text and returns CLI11's
    // own code, of which only zero or non-zero is kept.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help exits 0; every refusal exits 2, like orvane's own command line.
    return {std::nullopt, app.exit(error) == 0 ? 0 : 2};
  }
  // The range check has already held the value to 0 to 65535, so the cast loses nothing.
  options.port = static_cast<std::uint16_t>(port);
  if (*seed_option) options.seed = seed;
  // Testing the option, not the value, keeps --count 0 apart from no --count: the broker publisher
  // sends nothing for 0 and runs endlessly without a count.
  if (*count_option) options.count = count;
  if (*key_option) options.api_key = api_key;
  if (*events_option) options.events = events;
  if (*response_option) options.auth_response = auth_response;
  if (*script_option) options.script = script;
  if (*amqp_option) options.amqp_url = amqp_url;
  if (*journal_option) options.write_journal = write_journal;
  if (options.amqp_url && options.mode != "stream") {
    std::fprintf(stderr, "--amqp publishes in the stream mode only\n");
    return {std::nullopt, 2};
  }
  if (options.quic && options.script && options.mode != "stream") {
    std::fprintf(stderr, "--script replaces the alerts of the stream mode only\n");
    return {std::nullopt, 2};
  }
  // Testing for empty text catches both an option left out and one given an empty value.
  if (options.quic && (options.cert.empty() || options.key.empty())) {
    std::fprintf(stderr, "--quic needs --cert and --key\n");
    return {std::nullopt, 2};
  }
  // Reads options.count, so it must stay after the copy from the local; before it, every burst or
  // paced run would be refused as lacking --count.
  if (const std::string refusal = mode_refusal(options); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return {std::nullopt, 2};
  }
  return {std::move(options), 0};
}

}  // namespace orvane::sim

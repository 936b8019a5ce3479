/*
 * Runs the simulator in one of four ways: it writes a sample journal and exits, publishes alerts
 * to a broker, or serves them over QUIC or WebSocket. The options are parsed first, and whatever
 * can be prepared or refused early is dealt with before a socket opens. The three running forms
 * share one io_context and one signal handler, and each ends when io.run() returns. Start-up
 * failures print to standard error and return 1.
 */
#include "amqp_publisher/amqp_publisher.hpp"
#include "bench_modes/bench_streams.hpp"
#include "bench_modes/event_log.hpp"
#include "journal_sample/journal_sample.hpp"
#include "options.hpp"
#include "quic/message_framer.hpp"
#include "quic_server/quic_listener.hpp"
#include "quic_server/quic_server_connection.hpp"
#include "util/read_file.hpp"
#include "ws_server/listener.hpp"

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>

int main(int argc, char** argv) {
  const auto parsed = orvane::sim::parse_sim_options(argc, argv);
  // No options means that help was shown or the command line was refused; the status tells which.
  if (!parsed.options) return parsed.exit_status;
  const orvane::sim::SimOptions& options = *parsed.options;

  // Logs go to standard error; standard output carries only the "listening" line.
  spdlog::set_default_logger(spdlog::stderr_color_mt("orvane-sim"));
  spdlog::set_level(spdlog::level::from_str(options.log_level));

  if (options.write_journal) {
    orvane::sim::JournalSampleSettings sample;
    if (options.seed) sample.seed = *options.seed;
    if (options.count) sample.alerts = static_cast<std::size_t>(*options.count);
    // Seed and count keep the sample's defaults when not given, but the rate always has a value in
    // the options and so always replaces the sample's own.
    sample.rate = options.rate;
    std::ofstream file(*options.write_journal, std::ios::binary | std::ios::trunc);
    file << orvane::sim::journal_sample(sample);
    // The flush pushes out buffered bytes, so a failed open, a failed write and a full disk are
    // all noticed here before success is returned.
    if (!file.flush()) {
      fmt::print(stderr, "Error: cannot write {}\n", *options.write_journal);
      return 1;
    }
    return 0;
  }

  // The burst is made before listening, so that no client's timing includes its encoding.
  orvane::sim::StreamSettings settings;
  // Kept apart from settings.burst because QUIC takes a list of separately framed messages, while
  // the WebSocket burst is one string.
  std::shared_ptr<const std::vector<std::string>> quic_burst;
  if (options.mode == "burst") {
    settings.mode = orvane::sim::StreamMode::burst;
    const std::uint64_t seed = options.seed.value_or(std::random_device{}());
    const auto stamp = std::chrono::system_clock::now();
    if (options.quic) {
      // The count can be read without a test: parse_sim_options refuses a burst that has none.
      auto messages = orvane::sim::burst_messages(seed, *options.count, stamp);
      for (std::string& message : messages) message = orvane::framed_message(message);
      quic_burst = std::make_shared<const std::vector<std::string>>(std::move(messages));
    } else {
      settings.burst = std::make_shared<const std::string>(
          orvane::sim::framed_burst(seed, *options.count, stamp));
    }
  } else if (options.mode == "paced") {
    settings.mode = orvane::sim::StreamMode::paced;
  }
  if (options.events) {
    // Opened before any listener, so a bad path ends the program before a client can connect.
    settings.events = orvane::sim::EventLog::open(*options.events);
    if (!settings.events) {
      fmt::print(stderr, "Error: cannot open the event file {}\n", *options.events);
      return 1;
    }
  }

  // Only this thread runs the context, so handlers can change locals of main without a lock.
  boost::asio::io_context io(1);
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  // The pending wait also counts as work, so io.run() does not return merely because the other
  // work has finished; it takes a signal or another stop.
  signals.async_wait([&io](const boost::system::error_code& ec, int signal_number) {
    if (ec) return;
    spdlog::info("signal {} received, stopping", signal_number);
    io.stop();
  });

  settings.rate = options.rate;
  settings.seed = options.seed;
  settings.count = options.count;
  settings.api_key = options.api_key;
  // Seconds become whole milliseconds: 2.5 gives 2500.
  settings.ping_interval =
      std::chrono::milliseconds(static_cast<std::int64_t>(options.ping_interval * 1000.0));

  if (options.amqp_url) {
    orvane::sim::PublisherSettings publisher{*options.amqp_url, options.exchange,
                                             options.rate,      options.seed,
                                             options.count,     options.malformed};
    int status = 0;  // a signal ends the publishing with 0
    // The completion handler must stop the context itself, since the signal wait would otherwise
    // keep it running after the last alert. An exception gives status 1, a normal end the
    // publisher's own result. The handler refers to `status`, which outlives the run below.
    boost::asio::co_spawn(io, orvane::sim::publish_alerts(std::move(publisher)),
                          [&io, &status](const std::exception_ptr& failure, int result) {
                            status = failure ? 1 : result;
                            io.stop();
                          });
    io.run();
    return status;
  }

  if (options.quic) {
    orvane::sim::QuicSettings quic;
    // This copies the settings, so every stream field has to be filled in before this point.
    quic.stream = settings;
    quic.burst = quic_burst;
    quic.auth_response = "{\"status\":\"ok\"}";
    auto credentials = orvane::sim::server_credentials(options.cert, options.key);
    if (!credentials) {
      fmt::print(stderr, "{}", credentials.error().report());
      return 1;
    }
    quic.credentials = std::make_shared<orvane::TlsCredentials>(std::move(*credentials));
    // A custom response has to be set before the line feed is added, so that it is ended the same
    // way as the default one.
    if (options.auth_response) quic.auth_response = *options.auth_response;
    if (!options.end_before_line_feed) quic.auth_response += "\n";
    quic.end_after_response = options.end_before_line_feed;
    // Seconds become nanoseconds: 0.5 gives 500,000,000.
    quic.idle_timeout_ns = static_cast<std::uint64_t>(options.idle_timeout * 1e9);
    if (options.script) {
      auto text = orvane::read_file(*options.script);
      // A failed read is passed on as the error of the step list, so read and parse failures share
      // the one report below.
      auto steps = text ? orvane::sim::parse_quic_script(*text)
                        : orvane::Result<std::vector<orvane::sim::ScriptStep>>(text.error());
      if (!steps) {
        fmt::print(stderr, "{}", steps.error().report());
        return 1;
      }
      quic.script = std::move(*steps);
    }
    auto socket = orvane::sim::open_quic_listener(io, options.host, options.port);
    if (!socket) {
      fmt::print(stderr, "{}", socket.error().report());
      return 1;
    }
    // Asked from the socket rather than the options, because port 0 lets the system choose the
    // port. The address is then rebuilt as a TCP endpoint, the type passed to endpoint_text.
    const auto bound = socket->local_endpoint();
    const std::string where =
        orvane::sim::endpoint_text(boost::asio::ip::tcp::endpoint(bound.address(), bound.port()));
    fmt::print("listening {}\n", where);
    // Standard output is usually fully buffered when it is a pipe; without the flush, a program
    // waiting for this line might not see it while the server runs.
    std::fflush(stdout);
    spdlog::info("serving alerts on quic://{} ({} per second)", where, options.rate);
    boost::asio::co_spawn(io, orvane::sim::serve_quic(std::move(*socket), std::move(quic)),
                          boost::asio::detached);
    io.run();
    return 0;
  }

  auto acceptor = orvane::sim::open_listener(io, options.host, options.port);
  if (!acceptor) {
    fmt::print(stderr, "{}", acceptor.error().report());
    return 1;
  }
  // Read before the acceptor is moved into accept_clients below.
  const std::string where = orvane::sim::endpoint_text(acceptor->local_endpoint());
  fmt::print("listening {}\n", where);
  std::fflush(stdout);
  spdlog::info("serving alerts on ws://{}/api/ws/alerts ({} mode, {} per second)", where,
               options.mode, options.rate);

  boost::asio::co_spawn(io, orvane::sim::accept_clients(std::move(*acceptor), settings),
                        boost::asio::detached);
  io.run();
  return 0;
}

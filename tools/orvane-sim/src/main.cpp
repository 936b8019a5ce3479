#include "bench_streams.hpp"
#include "event_log.hpp"
#include "listener.hpp"
#include "options.hpp"

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <random>

int main(int argc, char** argv) {
  const auto parsed = orvane::sim::parse_sim_options(argc, argv);
  if (!parsed.options) return parsed.exit_status;
  const orvane::sim::SimOptions& options = *parsed.options;

  // Logs go to standard error; standard output carries only the "listening" line.
  spdlog::set_default_logger(spdlog::stderr_color_mt("orvane-sim"));
  spdlog::set_level(spdlog::level::from_str(options.log_level));

  // The burst is made before listening, so that no client's timing includes its encoding.
  orvane::sim::StreamSettings settings;
  if (options.mode == "burst") {
    settings.mode = orvane::sim::StreamMode::burst;
    const std::uint64_t seed = options.seed.value_or(std::random_device{}());
    settings.burst = std::make_shared<const std::string>(
        orvane::sim::framed_burst(seed, *options.count, std::chrono::system_clock::now()));
  } else if (options.mode == "paced") {
    settings.mode = orvane::sim::StreamMode::paced;
  }
  if (options.events) {
    settings.events = orvane::sim::EventLog::open(*options.events);
    if (!settings.events) {
      fmt::print(stderr, "Error: cannot open the event file {}\n", *options.events);
      return 1;
    }
  }

  boost::asio::io_context io(1);
  auto acceptor = orvane::sim::open_listener(io, options.host, options.port);
  if (!acceptor) {
    fmt::print(stderr, "{}", acceptor.error().report());
    return 1;
  }
  const std::string where = orvane::sim::endpoint_text(acceptor->local_endpoint());
  fmt::print("listening {}\n", where);
  std::fflush(stdout);
  spdlog::info("serving alerts on ws://{}/api/ws/alerts ({} mode, {} per second)", where,
               options.mode, options.rate);

  settings.rate = options.rate;
  settings.seed = options.seed;
  settings.count = options.count;
  settings.api_key = options.api_key;
  settings.ping_interval =
      std::chrono::milliseconds(static_cast<std::int64_t>(options.ping_interval * 1000.0));

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](const boost::system::error_code& ec, int signal_number) {
    if (ec) return;
    spdlog::info("signal {} received, stopping", signal_number);
    io.stop();
  });
  boost::asio::co_spawn(io, orvane::sim::accept_clients(std::move(*acceptor), settings),
                        boost::asio::detached);
  io.run();
  return 0;
}
